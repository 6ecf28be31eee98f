/*
 * Builds the table listing from the connected database: names are read first, then each becomes a
 * table object linked back to this one.
 */
#include "ExportDatabase.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"

namespace dravel {

TExportDatabase::TExportDatabase() = default;

TExportDatabase::~TExportDatabase()
{
    ClearTables();
}

int TExportDatabase::LoadTableNames()
{
    if (!IBDatabase)
        throw Error("No hay conexión con la base de datos"_w);
    TableNames = IBDatabase->tableNames();
    return static_cast<int>(TableNames.size());
}

int TExportDatabase::LoadTables(bool withFields)
{
    // The old tables go first, so if reading the names throws, Tables stays empty.
    ClearTables();
    LoadTableNames();
    for (const std::string &name : TableNames) {
        auto table = std::make_unique<TExpTable>();
        table->TableName = name;
        table->Database = this;
        table->SchemaTable = SchemaTable;
        // Needs the Database link set above: without it LoadFields gives no fields.
        if (withFields)
            table->LoadFields();
        Tables.push_back(std::move(table));
    }
    return static_cast<int>(Tables.size());
}

void TExportDatabase::ClearTables()
{
    Tables.clear();
}

} // namespace dravel
