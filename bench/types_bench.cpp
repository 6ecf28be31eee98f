// What Firebird 4's types cost against the Firebird 3 types of the same
// values, through the same export and import: INT128, DECFLOAT(34) and
// TIMESTAMP WITH TIME ZONE, which travel as the server's texts, against
// BIGINT, DOUBLE PRECISION and TIMESTAMP, which the export formats and the
// import reads itself. Needs a 4.0 engine; run through bench/types. Prints
// "name value" lines.

#include "db/Connection.h"
#include "db/Error.h"
#include "db/PreparedStatement.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "model/ExpMasterTable.h"
#include "model/TableField.h"
#include "transfer/DataFile.h"
#include "transfer/Runs.h"
#include "transfer/TableExporter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace dravel;

namespace {

// Also the count that the fetch, the export and the import are each checked against, so a short
// run throws instead of yielding a rate.
constexpr int64_t rows = 200'000;
constexpr int rounds = 3; // best of: a shared machine only ever adds time

// One set of column types under test. The expressions in fill follow the key, so they must match
// the columns A, D and S of table in number and order.
struct Kind
{
    // Prefix of the printed figures and of the database and data file names.
    const char *name;
    const char *table;
    const char *fill; // the value columns from the row number :I
};

// The order matters: the ratios at the end divide entry 1 by entry 0. Both tables keep the names
// K, A, D and S, which the SELECT and the field list rely on. The INT128 factor is itself above
// the BIGINT range, so every row but row 0 holds a value that BIGINT could not.
const Kind kinds[] = {
    {"firebird3",
     "CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, A BIGINT, D DOUBLE PRECISION, S TIMESTAMP)",
     ":I * 1000003, :I / 7e0, DATEADD(:I SECOND TO TIMESTAMP '2023-01-01 00:00:00.1234')"},
    {"firebird4",
     "CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, A INT128, D DECFLOAT(34), "
     "S TIMESTAMP WITH TIME ZONE)",
     ":I * 1000000000000000000003, CAST(:I AS DECFLOAT(34)) / 7, "
     "DATEADD(:I SECOND TO TIMESTAMP '2023-01-01 00:00:00.1234 Europe/Madrid')"},
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one statement as it stands (its ":I" are PSQL variables, not
// parameters) and commits.
void execute(db::Connection &connection, const std::string &sql)
{
    db::Transaction transaction(connection);
    db::PreparedStatement(transaction, sql).execute({});
    transaction.commit();
}

// Makes a new database with table T, filled as the source of an export or left empty (count 0) as
// the target of an import.
void createDatabase(const std::string &path, const Kind &kind, int64_t count)
{
    db::Connection::createDatabase(path);
    db::Connection connection;
    connection.setDatabaseName(path);
    // Committed on its own first, because Firebird needs the new table committed before another
    // statement can insert into it.
    execute(connection, kind.table);
    if (count > 0)
        execute(connection, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                                std::to_string(count) + ") DO BEGIN INSERT INTO T VALUES (:I, " +
                                kind.fill + "); I = I + 1; END END");
}

// Gives names and the key but no types, so one description serves both kinds.
void describe(TExpMasterTable &master)
{
    master.TableName = "T";
    for (const char *name : {"K", "A", "D", "S"}) {
        auto field = std::make_unique<TTableField>();
        field->Name = name;
        field->PrimaryKey = field->Name == "K";
        master.Fields.push_back(std::move(field));
    }
}

// The floor of an export: the same rows fetched, nothing decoded.
double fetchSeconds(const std::string &database)
{
    // Locals are destroyed in reverse: the query goes before its transaction, and that before the
    // connection.
    db::Connection connection;
    connection.setDatabaseName(database);
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql("SELECT K, A, D, S FROM T");
    // Opening the query is timed, while the setup above is not.
    auto start = std::chrono::steady_clock::now();
    int64_t fetched = 0;
    for (query.open(); !query.eof(); query.next())
        ++fetched;
    double seconds = secondsSince(start);
    if (fetched != rows)
        throw std::runtime_error("the fetch gave " + std::to_string(fetched) + " rows");
    return seconds;
}

// Times writing the data file from its creation to its commit; connecting and building the
// statements stay outside.
double exportSeconds(const std::string &database, const std::string &file)
{
    db::Connection connection;
    connection.setDatabaseName(database);
    db::Transaction transaction(connection);
    db::Query query(transaction);
    TExpMasterTable master;
    describe(master);
    master.Query = &query;
    std::string problem;
    // Any message at all fails the run, and the last one becomes the exception's text.
    master.OnMessage = [&](const std::string &message, const TExpFilter *, IncidentKind) {
        problem = message;
    };
    master.BuildSelect();
    master.BuildInsert();
    auto start = std::chrono::steady_clock::now();
    DataFileWriter writer(file);
    master.ExportRows(StatementShape::Insert, writer);
    // Checked before the commit, so an export that reported a problem is never committed.
    if (!problem.empty())
        throw std::runtime_error(problem);
    writer.commit();
    double seconds = secondsSince(start);
    if (writer.count() != rows)
        throw std::runtime_error("the export wrote " + std::to_string(writer.count()) + " rows");
    return seconds;
}

// The database must hold an empty T: rows already there would clash with the imported keys.
double importSeconds(const std::string &database, const std::string &file, const std::string &log)
{
    db::Connection connection;
    connection.setDatabaseName(database);
    openImportConnection(connection);
    db::Transaction transaction(connection);
    db::Statement statement(transaction);
    TTableExporter importer;
    importer.SQL = &statement;
    auto start = std::chrono::steady_clock::now();
    ImportResult result = importer.Import(file, log);
    double seconds = secondsSince(start);
    // A commit alone is not enough, since it could hide failed rows. Each row is one INSERT, so
    // the statements must equal the rows.
    if (!result.committed || result.failed != 0 || result.statements != rows)
        throw std::runtime_error("the import ran " + std::to_string(result.statements) +
                                 " statements, " + std::to_string(result.failed) + " failed");
    return seconds;
}

} // namespace

int main()
{
    try {
        std::string pattern = (fs::temp_directory_path() / "dravel-bench-XXXXXX").string();
        // mkdtemp replaces the X's in pattern itself, so the folder is taken from it only
        // afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        const fs::path folder = pattern;
        struct Figures
        {
            double fetchRate = 0;
            double exportRate = 0;
            double importRate = 0;
        };
        std::vector<Figures> figures;
        for (const Kind &kind : kinds) {
            // Progress goes to stderr, leaving only the figures on stdout.
            std::fprintf(stderr, "%s: %lld rows\n", kind.name, static_cast<long long>(rows));
            const std::string source = (folder / (std::string(kind.name) + ".fdb")).string();
            const std::string file = (folder / (std::string(kind.name) + ".vmd")).string();
            createDatabase(source, kind, rows);
            // Higher than any real round, so the first one replaces it.
            double fetchBest = 1e9;
            double exportBest = 1e9;
            double importBest = 1e9;
            for (int round = 0; round < rounds; ++round) {
                fetchBest = std::min(fetchBest, fetchSeconds(source));
                // Comes before the import, which reads the file this round has just written.
                exportBest = std::min(exportBest, exportSeconds(source, file));
                const std::string target =
                    (folder / (std::string(kind.name) + std::to_string(round) + ".fdb")).string();
                // A fresh target for each round, since a second import into the same table would
                // repeat its primary keys.
                createDatabase(target, kind, 0);
                importBest = std::min(importBest,
                                      importSeconds(target, file, (folder / "error.log").string()));
                fs::remove(target);
            }
            // The shortest time gives the highest rate: rounds of 2.0, 1.6 and 1.8 s keep 1.6,
            // which is 125000 rows per second.
            figures.push_back({rows / fetchBest, rows / exportBest, rows / importBest});
            std::printf("%s_fetch_rows_per_s %.0f\n", kind.name, figures.back().fetchRate);
            std::printf("%s_export_rows_per_s %.0f\n", kind.name, figures.back().exportRate);
            std::printf("%s_import_rows_per_s %.0f\n", kind.name, figures.back().importRate);
        }
        // Below 1 means the Firebird 4 types are slower: 100000 against 125000 rows per second
        // prints 0.80.
        std::printf("firebird4_to_firebird3_fetch_ratio %.2f\n",
                    figures[1].fetchRate / figures[0].fetchRate);
        std::printf("firebird4_to_firebird3_export_ratio %.2f\n",
                    figures[1].exportRate / figures[0].exportRate);
        std::printf("firebird4_to_firebird3_import_ratio %.2f\n",
                    figures[1].importRate / figures[0].importRate);
        std::error_code ignored;
        // The error_code overload does not throw on a file system error, so a failed removal
        // cannot turn a finished run into exit code 1.
        fs::remove_all(folder, ignored);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "types_bench: %s\n", e.what());
        return 1;
    }
}
