#pragma once

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "transfer/Runs.h"
#include "transfer/TableExporter.h"

#include <functional>

namespace dravel::test {

// Answers the run's file choice with a fixed name (none: the user cancels).
class TestPrompts : public RunPrompts
{
public:
    std::optional<std::string> file;
    bool noResults = false;

    std::optional<std::string> chooseExportFile() override { return file; }
    std::optional<std::string> chooseImportFile() override { return file; }
    void showNoResults() override { noResults = true; }
};

// Imports `file` into the database `name` as `dravel import` does, in a
// connection and transaction of its own; `prepare` sets the importer's
// options before the run.
inline ImportResult importInto(const std::string &name, const std::string &file,
                               const std::string &errorLog,
                               const std::function<void(TTableExporter &)> &prepare = {})
{
    db::Connection connection;
    connection.setDatabaseName(name);
    openImportConnection(connection);
    db::Transaction transaction(connection);
    db::Statement statement(transaction);
    TTableExporter importer;
    importer.SQL = &statement;
    if (prepare)
        prepare(importer);
    TestPrompts files;
    files.file = file;
    ImportResult result;
    RunImport(importer, files, errorLog, &result);
    return result;
}

} // namespace dravel::test
