#include "support/TempDatabase.h"

#include "db/Query.h"
#include "db/TableSchema.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "TestPrompts.h"
#include "transfer/Runs.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

const std::initializer_list<std::string> schema = {
    "CREATE TABLE TODO (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, B BIGINT, N NUMERIC(9,2), "
    "N6 NUMERIC(18,6), D DOUBLE PRECISION, F FLOAT, C CHAR(4), V VARCHAR(60), DA DATE, TI TIME, "
    "TS TIMESTAMP, BO BOOLEAN, T BLOB SUB_TYPE TEXT, X BLOB SUB_TYPE BINARY, "
    "O CHAR(4) CHARACTER SET OCTETS, OV VARCHAR(8) CHARACTER SET OCTETS)",
};

const std::vector<std::string> rows = {
    "INSERT INTO TODO VALUES (1, -32768, 9007199254740993, -12.34, 0.000001, 3.14159, 1.1, 'ab', "
    "'O''Brien \xD1" "and\xFA', '2023-12-31', '13:45:10.250', '2023-12-31 13:45:10.250', TRUE, "
    "'l\xEDnea' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'dos' || ASCII_CHAR(10) || 'tres' || "
    "ASCII_CHAR(13) || 'cuatro ::BLOB::''x''', x'00FF0D0A27', x'00810A27', "
    "x'E9FF0D0A2700')",
    "INSERT INTO TODO VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '', NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL)",
    "INSERT INTO TODO VALUES (3, 0, -1, 0, 123456789012.345678, 1e300, -0.0001, '', ':V:', "
    "'1899-12-30', '00:00:00', '2024-02-29 00:00:00', FALSE, '', x'', x'20202020', x'')",
    "INSERT INTO TODO VALUES (4, 1, 1, 0.1, 1, 0.30000000000000004, 16777216, 'x', 'a' || "
    "ASCII_CHAR(10) || 'b', '0001-01-01', '23:59:59.999', '9999-12-31 23:59:59.999', TRUE, 'VIP', "
    "x'41', x'41424344', x'C0FFEE')",
};

std::vector<std::vector<Value>> allRows(test::TempDatabase &database)
{
    db::Transaction transaction(database.connection());
    db::Query query(transaction);
    query.setSql("SELECT * FROM TODO ORDER BY ID");
    std::vector<std::vector<Value>> result;
    for (query.open(); !query.eof(); query.next()) {
        std::vector<Value> row;
        for (int i = 0; i < query.fieldCount(); ++i)
            row.push_back(query.value(i));
        result.push_back(std::move(row));
    }
    return result;
}

struct Databases
{
    bool overServer;
    const char *defaultCharacterSet;
};

class RoundTrip : public testing::TestWithParam<Databases>
{
};

// OCTETS columns get their bytes back exactly where the import can hand the
// file's bytes to the server unchanged: in databases whose default character
// set is not UTF8.
constexpr size_t firstOctetsColumn = 15;

} // namespace

TEST_P(RoundTrip, ExportThenImportGivesBackTheSameRows)
{
    const Databases setup = GetParam();
    if (setup.overServer && test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase source(schema, setup.overServer, setup.defaultCharacterSet);
    source.exec(rows);
    test::TempDatabase target(schema, setup.overServer, setup.defaultCharacterSet);
    bool octetsExact = std::string(setup.defaultCharacterSet) != "UTF8";
    test::TestPrompts files;
    files.file = source.dir().file("all.vmd").string();
    std::vector<std::string> problems;
    auto collect = [&](const std::string &m, const TExpFilter *, int kind) {
        if (kind == 1)
            problems.push_back(m);
    };

    for (StatementShape shape :
         {StatementShape::Insert, StatementShape::Update, StatementShape::Merge}) {
        {
            db::Transaction transaction(source.connection());
            db::Query query(transaction);
            TTableExporter exporter;
            exporter.Incident = collect;
            exporter.Template->Database->Query = &query;
            db::TableSchema schemaTable(source.connection());
            exporter.Template->Database->IBDatabase = &source.connection();
            exporter.Template->Database->SchemaTable = &schemaTable;
            exporter.Template->Database->LoadTables(true);
            auto master = std::make_unique<TExpMasterTable>();
            master->AssignFrom(*exporter.Template->Database->Tables[0]);
            master->Query = &query;
            master->Selected = true;
            master->UpdateMode = shape == StatementShape::Update;
            master->MergeMode = shape == StatementShape::Merge;
            exporter.Template->MasterTables.push_back(std::move(master));
            ASSERT_EQ(RunExport(exporter, files), ExportOutcome::Written);
        }
        // The same rows again over changed values: as UPDATE statements, then
        // merged into a table that lacks some of them.
        if (shape != StatementShape::Insert)
            target.exec("UPDATE TODO SET V = 'changed', T = NULL, X = NULL");
        if (shape == StatementShape::Merge)
            target.exec("DELETE FROM TODO WHERE ID > 2");
        db::Connection connection;
        connection.setDatabaseName(target.name());
        openImportConnection(connection);
        db::Transaction transaction(connection);
        db::Statement statement(transaction);
        TTableExporter importer;
        importer.Incident = collect;
        importer.SQL = &statement;
        ImportResult result;
        RunImport(importer, files, target.dir().file("error.log").string(), &result);
        EXPECT_EQ(result.failed, 0);
        // Every column kind travels as a parameter of a statement prepared once.
        EXPECT_EQ(result.prepared, result.statements);
        EXPECT_TRUE(problems.empty()) << problems.front();
        auto expected = allRows(source);
        auto actual = allRows(target);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t r = 0; r < expected.size(); ++r)
            for (size_t c = 0; c < (octetsExact ? expected[r].size() : firstOctetsColumn); ++c)
                EXPECT_EQ(actual[r][c], expected[r][c]) << "row " << r << " column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(, RoundTrip,
                         testing::Values(Databases{false, "UTF8"}, Databases{false, "WIN1252"},
                                         Databases{true, "UTF8"}),
                         [](const auto &info) {
                             return std::string(info.param.overServer ? "Server" : "Embedded")
                                    + info.param.defaultCharacterSet;
                         });
