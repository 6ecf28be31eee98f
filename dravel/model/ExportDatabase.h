#pragma once

#include "ExpTable.h"

#include <memory>
#include <string>
#include <vector>

namespace dravel {

namespace db {
class Connection;
class Query;
class TableSchema;
} // namespace db

// The template's link to a database: lists its tables for the builder and
// lends the export's read query to every loaded table. Owns the tables of
// the listing; never the connection or the datasets.
class TExportDatabase
{
public:
    TExportDatabase();
    ~TExportDatabase();

    db::Connection *IBDatabase = nullptr;
    db::TableSchema *SchemaTable = nullptr;
    db::Query *Query = nullptr;
    std::vector<std::unique_ptr<TExpTable>> Tables;
    std::vector<std::string> TableNames;

    // Throws dravel::Error from the database.
    int LoadTableNames();
    int LoadTables(bool withFields);
    void ClearTables();
};

} // namespace dravel
