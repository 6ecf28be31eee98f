/*
 * Checks that rows survive the trip out of a Firebird database into a data file and back. The
 * tests share one path: fill a source database, let a TTableExporter write its tables to a file as
 * statements, import that file into a target created from the same schema, and compare rows,
 * problems or file bytes. The exporter works through pointers to a query, a connection and a
 * schema object that the test owns, so these are set before the tables are loaded. Many rows go in
 * over connections with character set NONE, so that their bytes arrive as the test spells them.
 */
#include "support/TempDatabase.h"

#include "db/CodePage.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/TableSchema.h"
#include "db/Transaction.h"
#include "TestPrompts.h"
#include "transfer/Runs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ibase.h>
#include <iterator>

using namespace dravel;

namespace {

// The INSERTs that name no columns fill these 17 columns by position, so a column added or moved
// here means changing those rows as well.
const std::initializer_list<std::string> schema = {
    "CREATE TABLE TODO (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, B BIGINT, N NUMERIC(9,2), "
    "N6 NUMERIC(18,6), D DOUBLE PRECISION, F FLOAT, C CHAR(4), V VARCHAR(60), DA DATE, TI TIME, "
    "TS TIMESTAMP, BO BOOLEAN, T BLOB SUB_TYPE TEXT, X BLOB SUB_TYPE BINARY, "
    "O CHAR(4) CHARACTER SET OCTETS, OV VARCHAR(8) CHARACTER SET OCTETS)",
};

// Values sit at the edges of their types: -32768 is the lowest SMALLINT, and 9007199254740993 is
// 2^53 + 1, which a double cannot hold, so a detour through floating point would show. The literal
// is split after \xD1 because the "a" of "and" is a hex digit and would otherwise be read as part
// of the escape. The text ::BLOB::''x'' inside a BLOB looks like the file's own marker and must
// come back as plain text.
const std::vector<std::string> rows = {
    "INSERT INTO TODO VALUES (1, -32768, 9007199254740993, -12.34, 0.000001, 3.14159, 1.1, 'ab', "
    "'O''Brien \xD1"
    "and\xFA', '2023-12-31', '13:45:10.250', '2023-12-31 13:45:10.250', TRUE, "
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
    // Date-times on and before 30/12/1899: a time of day kept in a
    // TIMESTAMP keeps its date.
    "INSERT INTO TODO (ID, DA, TI, TS) VALUES (5, '1899-12-29', '00:00:00.0001', "
    "'1899-12-30 12:00:00')",
    "INSERT INTO TODO (ID, DA, TI, TS) VALUES (6, '1899-12-30', '12:00:00', "
    "'1899-12-29 12:00:00')",
    "INSERT INTO TODO (ID, TS) VALUES (7, '0001-01-01 00:00:00.0001')",
    "INSERT INTO TODO (ID, TS) VALUES (8, '1899-12-30 00:00:00.0001')",
    // Doubles whose shortest text the server's own reading of text gets a
    // unit in the last place wrong, or refuses as out of range; the
    // largest and smallest floats.
    "INSERT INTO TODO (ID, D, F) VALUES (9, -254224.60108763038, 3.4028234e38)",
    "INSERT INTO TODO (ID, D, F) VALUES (10, 1.3319833887266533e-290 / 1e7, 1.17549435e-38)",
    "INSERT INTO TODO (ID, D) VALUES (11, -452251.79652565834)",
    "INSERT INTO TODO (ID, D) VALUES (12, 214362.76969441236)",
    "INSERT INTO TODO (ID, D) VALUES (13, 4.9e-300 / 1e24)",
};

// Every row a query gives, value for value.
std::vector<std::vector<Value>> rowsOf(db::Connection &connection, const std::string &select)
{
    // The transaction lives for this call only, and the rows are gathered in a vector of their
    // own. A query without rows gives an empty vector. Callers compare by position, so the select
    // has to fix the order itself.
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql(select);
    std::vector<std::vector<Value>> result;
    for (query.open(); !query.eof(); query.next()) {
        std::vector<Value> row;
        for (int i = 0; i < query.fieldCount(); ++i)
            row.push_back(query.value(i));
        result.push_back(std::move(row));
    }
    return result;
}

std::vector<std::vector<Value>> allRows(test::TempDatabase &database)
{
    // ORDER BY ID makes row r of the source and row r of the target the same record.
    return rowsOf(database.connection(), "SELECT * FROM TODO ORDER BY ID");
}

// One configuration of the parameterized test, used for the source and the target alike.
struct Databases
{
    bool overServer;
    const char *defaultCharacterSet;
};

class RoundTrip : public testing::TestWithParam<Databases>
{
};

} // namespace

// Source rows are written once, while the target is carried from one pass of the loop to the next,
// so each pass depends on what the one before it left there.
TEST_P(RoundTrip, ExportThenImportGivesBackTheSameRows)
{
    const Databases setup = GetParam();
    // GTEST_SKIP returns from the test, so without a server address no database is created.
    if (setup.overServer && test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase source(schema, setup.overServer, setup.defaultCharacterSet);
    source.exec(rows);
    test::TempDatabase target(schema, setup.overServer, setup.defaultCharacterSet);
    test::TestPrompts files;
    // Export and import both get this object, so the import reads the very file the export has
    // just written.
    files.file = source.dir().file("all.vmd").string();
    std::vector<std::string> problems;
    // Shared by the exporter and the importer. Incidents of other kinds are dropped, and the
    // problems add up over all three passes because the vector lives outside the loop.
    auto collect = [&](const std::string &m, const TExpFilter *, IncidentKind kind) {
        if (kind == IncidentKind::Problem)
            problems.push_back(m);
    };

    // The order matters: INSERT needs the empty target or it would collide with the primary key,
    // UPDATE needs the rows that pass left, and MERGE comes last because it starts from a table
    // with rows removed.
    for (StatementShape shape :
         {StatementShape::Insert, StatementShape::Update, StatementShape::Merge}) {
        {
            // The inner block ends the exporter, its query and its transaction before the target
            // is changed and the import starts.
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
            // At most one of the two modes is true; with both false the master stays in the INSERT
            // shape.
            master->UpdateMode = shape == StatementShape::Update;
            master->MergeMode = shape == StatementShape::Merge;
            // The template takes ownership and leaves master null, so its settings have to be made
            // before this.
            exporter.Template->MasterTables.push_back(std::move(master));
            // An ASSERT, because the import below would have nothing valid to read if the file was
            // not written.
            ASSERT_EQ(RunExport(exporter, files), ExportOutcome::Written);
        }
        // The same rows again over changed values: as UPDATE statements, then
        // merged into a table that lacks some of them.
        if (shape != StatementShape::Insert)
            target.exec("UPDATE TODO SET V = 'changed', T = NULL, X = NULL");
        // Of the 13 rows, IDs 1 and 2 stay. The merge therefore has to update two rows and insert
        // eleven.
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
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(problems.empty()) << problems.front();
        auto expected = allRows(source);
        // This reads through the target's own connection and not the one the import used, so it
        // sees only what the import has committed.
        auto actual = allRows(target);
        // Stops here on a difference in row count, since the loop indexes actual with the
        // positions of expected.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t r = 0; r < expected.size(); ++r)
            for (size_t c = 0; c < expected[r].size(); ++c)
                EXPECT_EQ(actual[r][c], expected[r][c]) << "row " << r << " column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(, RoundTrip,
                         testing::Values(Databases{false, "UTF8"}, Databases{false, "WIN1252"},
                                         Databases{true, "UTF8"}),
                         [](const auto &info) {
                             // Gives EmbeddedUTF8, EmbeddedWIN1252 and ServerUTF8. GoogleTest
                             // wants unique names of letters, digits and underscores, so a new
                             // parameter set must not repeat a pair. The std::string wrapper is
                             // what makes + join texts, as two const char pointers cannot be
                             // added.
                             return std::string(info.param.overServer ? "Server" : "Embedded")
                                    + info.param.defaultCharacterSet;
                         });

namespace {

// Exports every table of `database` as INSERT statements to `file`; returns
// the problems it reported.
std::vector<std::string> exportAll(test::TempDatabase &database, const std::string &file)
{
    std::vector<std::string> problems;
    db::Transaction transaction(database.connection());
    db::Query query(transaction);
    TTableExporter exporter;
    exporter.Incident = [&](const std::string &m, const TExpFilter *, IncidentKind kind) {
        if (kind == IncidentKind::Problem)
            problems.push_back(m);
    };
    db::TableSchema schemaTable(database.connection());
    exporter.Template->Database->Query = &query;
    exporter.Template->Database->IBDatabase = &database.connection();
    exporter.Template->Database->SchemaTable = &schemaTable;
    // Query, connection and schema object are in place by now; the loop below reads the tables
    // this call loads.
    exporter.Template->Database->LoadTables(true);
    // Each loaded table gets a master of its own, and all of them share the one query.
    for (auto &table : exporter.Template->Database->Tables) {
        auto master = std::make_unique<TExpMasterTable>();
        master->AssignFrom(*table);
        master->Query = &query;
        master->Selected = true;
        exporter.Template->MasterTables.push_back(std::move(master));
    }
    test::TestPrompts files;
    files.file = file;
    // The outcome is not passed on. A caller learns of a table that was left out from the returned
    // problems, or from the file itself.
    RunExport(exporter, files);
    return problems;
}

ImportResult importFile(test::TempDatabase &database, const std::string &file)
{
    return test::importInto(database.name(), file, database.dir().file("error.log").string());
}

// The rows as the database holds them: every text as UTF-8 from its column's
// own set, binary values as bytes.
std::vector<std::vector<Value>> heldRows(const std::string &name, const std::string &select)
{
    // A separate connection, so the NONE character set stays out of the database's usual one. It
    // has to be set before rowsOf starts using the connection.
    db::Connection connection;
    connection.setDatabaseName(name);
    connection.setCharacterSet(db::Connection::CharacterSet::None);
    return rowsOf(connection, select);
}

std::string fileBytes(const std::string &path)
{
    // Binary mode keeps CR LF pairs as they are on Windows, where text mode would turn them into
    // LF. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each text column names its character set, so the same table can be created in databases with
// different defaults. Positions count from ID = 0, which makes W column 3 and O column 5.
const std::initializer_list<std::string> textSchema = {
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, U VARCHAR(40) CHARACTER SET UTF8, "
    "UC CHAR(8) CHARACTER SET UTF8, "
    "W VARCHAR(40) CHARACTER SET WIN1252, N VARCHAR(40) CHARACTER SET NONE, "
    "O VARCHAR(40) CHARACTER SET OCTETS, B BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
    "BW BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, TS TIMESTAMP)",
};

// UTF-8 texts, given over a NONE connection; Windows-1252 bytes as hex.
const std::vector<std::string> textRows = {
    "INSERT INTO T VALUES (1, 'Ελλάδα Россия 😀 ñ€', 'Ωμέγα😀', "
    "CAST(x'808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F' AS "
    "VARCHAR(40) CHARACTER SET WIN1252), CAST(x'E9819D' AS VARCHAR(40) CHARACTER SET NONE), "
    "x'00FF81C3', 'Κείμενο ' || ASCII_CHAR(10) || '😀', "
    "CAST(x'D1818D9D' AS BLOB SUB_TYPE TEXT CHARACTER SET WIN1252), '1899-12-30 12:00:00')",
    "INSERT INTO T (ID, U, W) VALUES (2, 'O''Brien', CAST(x'27' AS VARCHAR(40) CHARACTER SET "
    "WIN1252))",
};

} // namespace

TEST(RoundTripText, EveryCharacterAndByteOfAUtf8DatabaseArrives)
{
    test::TempDatabase source(textSchema);
    db::Connection utf8;
    utf8.setDatabaseName(source.name());
    utf8.setCharacterSet(db::Connection::CharacterSet::None);
    test::execute(utf8, textRows);
    utf8.close();
    test::TempDatabase target(textSchema);
    std::string file = source.dir().file("all.vmd").string();

    std::vector<std::string> problems = exportAll(source, file);
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::string bytes = fileBytes(file);
    // The UTF-8 byte order mark: the file of a UTF8 database starts with it, that of a WIN1252
    // database does not.
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(bytes.find("'Ελλάδα Россия 😀 ñ€'"), std::string::npos);

    ImportResult result = importFile(target, file);
    EXPECT_EQ(result.failed, 0);
    // One statement for each row of textRows.
    EXPECT_EQ(result.statements, 2);
    const std::string select = "SELECT * FROM T ORDER BY ID";
    auto expected = heldRows(source.name(), select);
    auto actual = heldRows(target.name(), select);
    ASSERT_EQ(expected.size(), 2u);
    // W holds all 32 bytes from 0x80 to 0x9F, the range where Windows-1252 departs from Latin-1.
    // Five of them (81, 8D, 8F, 90, 9D) have no character assigned, and they too must arrive.
    EXPECT_EQ(expected[0][3],
              Value::text(win1252ToUtf8(
                  "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                  "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F")));
    // The length 4 is needed because the first byte is NUL; built from the pointer alone, the
    // string would be empty.
    EXPECT_EQ(expected[0][5], Value::text(std::string("\x00\xFF\x81\xC3", 4)));
    // The checks above pin down what the source holds, so this cannot pass on two results that are
    // equally wrong or empty.
    EXPECT_EQ(actual, expected);
}

TEST(RoundTripText, AWindows1252DatabaseKeepsEveryByteAndNamesATextItsFileCannotCarry)
{
    test::TempDatabase source(textSchema, false, "WIN1252");
    db::Connection own;
    own.setDatabaseName(source.name());
    own.setCharacterSet(db::Connection::CharacterSet::None);
    // U, UC and B, the UTF8 columns, stay NULL here, so this first export holds nothing outside
    // Windows-1252.
    test::execute(own, {"INSERT INTO T (ID, W, N, O, BW) VALUES (1, "
                        "CAST(x'808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F' "
                        "AS VARCHAR(40) CHARACTER SET WIN1252), x'E9819D', x'00FF81C3', "
                        "CAST(x'D1818D9D' AS BLOB SUB_TYPE TEXT CHARACTER SET WIN1252))"});
    own.close();
    test::TempDatabase target(textSchema, false, "WIN1252");
    std::string file = source.dir().file("all.vmd").string();
    EXPECT_TRUE(exportAll(source, file).empty());
    EXPECT_FALSE(fileBytes(file).starts_with("\xEF\xBB\xBF"));
    // The BW value stands in the file as its raw Windows-1252 bytes, not converted to UTF-8.
    EXPECT_NE(fileBytes(file).find("'\xD1\x81\x8D\x9D'"), std::string::npos);
    EXPECT_EQ(importFile(target, file).failed, 0);
    const std::string select = "SELECT * FROM T ORDER BY ID";
    EXPECT_EQ(heldRows(target.name(), select), heldRows(source.name(), select));

    // A UTF8 column of this database holds a character that a Windows-1252
    // file cannot carry: the table stays out, and the incident says where.
    own.open();
    // Greek letters have no Windows-1252 code. Row 1 is still in the table, so the incident has to
    // pick out row 2 and column U.
    test::execute(own, {"INSERT INTO T (ID, U) VALUES (2, 'Ελλάδα')"});
    own.close();
    std::vector<std::string> problems = exportAll(source, file);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("la tabla T, fila ID='2', campo U"), std::string::npos)
        << problems[0];
}

namespace {

// Puts {1, 2, 3} into the INTEGER[3] column A of T's row ID = 1 through the
// client library's array calls: SQL has no array literal.
void putArray(const std::string &database)
{
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // The lambda has to return void, because FAIL() expands to a return without a value.
    auto check = [&](ISC_STATUS rc) {
        if (rc != 0) {
            isc_print_status(status);
            FAIL() << "array call failed";
        }
    };
    // As the owner of the test's tables, whoever runs the test: without a
    // user name the embedded engine takes the login's.
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
    // The 6 in dpb is the length of the user name that follows it, and sizeof counts exactly the
    // listed bytes because the array has no closing NUL. The 0 before the database name tells the
    // client library that the name ends at its NUL.
    check(isc_attach_database(status, 0, database.c_str(), &db, sizeof dpb, dpb));
    check(isc_start_transaction(status, &tr, 1, &db, 0, nullptr));
    ISC_ARRAY_DESC desc{};
    // Fills desc with the element type and bounds of T.A, which the put call below needs.
    check(isc_array_lookup_bounds(status, &db, &tr, "T", "A", &desc));
    // A zero ID asks isc_array_put_slice for a new array; the call writes the ID it assigned back
    // here.
    ISC_QUAD id{};
    ISC_LONG values[3] = {1, 2, 3};
    // Counted in bytes, not elements: 3 values of 4 bytes make 12.
    ISC_LONG length = sizeof values;
    check(isc_array_put_slice(status, &db, &tr, &id, &desc, values, &length));
    // Room for the header and one variable. calloc zeroes the fields that are not set below.
    XSQLDA *in = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(1)));
    in->version = SQLDA_VERSION1;
    in->sqln = in->sqld = 1;
    // The plain type code, without the low bit that marks a nullable value, so no null indicator
    // is needed.
    in->sqlvar[0].sqltype = SQL_ARRAY;
    in->sqlvar[0].sqllen = sizeof id;
    in->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR *>(&id);
    // The slice was only stored so far; this UPDATE ties it to the row by passing its ID, within
    // the same transaction. The 3 is the SQL dialect.
    check(
        isc_dsql_execute_immediate(status, &db, &tr, 0, "UPDATE T SET A = ? WHERE ID = 1", 3, in));
    std::free(in);
    // Commits before detaching, so that the export, on another connection, can see the array.
    check(isc_commit_transaction(status, &tr));
    check(isc_detach_database(status, &db));
}

} // namespace

TEST(RoundTripArray, ANullArrayTravelsAndAValueInOneFailsItsTableNamingKeyAndColumn)
{
    const std::initializer_list<std::string> arrays = {
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER[3], N VARCHAR(10))"};
    test::TempDatabase source(arrays);
    source.exec(std::vector<std::string>{"INSERT INTO T (ID, N) VALUES (1, 'uno')",
                                         "INSERT INTO T (ID, N) VALUES (2, 'dos')"});
    source.connection().close();
    test::TempDatabase target(arrays);
    std::string file = source.dir().file("t.vmd").string();
    EXPECT_TRUE(exportAll(source, file).empty());
    EXPECT_EQ(importFile(target, file).failed, 0);
    // Both rows arrived with A still NULL; column() gives the count as text.
    EXPECT_EQ(target.column("SELECT COUNT(*) FROM T WHERE A IS NULL"),
              (std::vector<std::string>{"2"}));

    putArray(source.name());
    // Removes the first export's file, so that the check at the end speaks of the second export
    // alone.
    std::filesystem::remove(file);
    std::vector<std::string> problems = exportAll(source, file);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("la tabla T, fila ID='1', campo A"), std::string::npos)
        << problems[0];
    EXPECT_FALSE(std::filesystem::exists(file)); // nothing of the table, no file
}

TEST(RoundTripBlobs, TheDataFileIsTheSameOverTheServerAsEmbedded)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    // Over the server, BLOBs that fit travel inside their rows and the long
    // ones as BLOBs; the file must not tell which way they came.
    const std::initializer_list<std::string> blobs = {
        "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, T BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
        "W BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, X BLOB SUB_TYPE BINARY)"};
    // Row 4 carries the long values: 30000 + 3000 = 33000 bytes in W and 30000 + 30000 + 10000 =
    // 70000 in X. They are joined as BLOBs because a VARCHAR ends at 32765 bytes.
    std::vector<std::string> rows = {
        "INSERT INTO B VALUES (1, 'Ελλάδα 😀 O''Brien ::BLOB::', CAST(x'D1818D9D27' AS BLOB "
        "SUB_TYPE TEXT CHARACTER SET WIN1252), x'00FF0D0A27')",
        "INSERT INTO B VALUES (2, '', '', x'')",
        "INSERT INTO B (ID) VALUES (3)",
        "INSERT INTO B VALUES (4, LPAD('', 40000, 'ñ'), CAST(LPAD('', 30000, 'w') AS BLOB SUB_TYPE "
        "TEXT) || LPAD('', 3000, 'w'), CAST(LPAD('', 30000, x'C3') AS BLOB) || LPAD('', 30000, "
        "x'C3') || LPAD('', 10000, x'C3'))",
    };
    // Adds 55 rows with short BLOBs, IDs 5 to 59, whose text ends in CR LF.
    for (int i = 5; i < 60; ++i)
        rows.push_back("INSERT INTO B (ID, T, X) VALUES (" + std::to_string(i) + ", 'nota " +
                       std::to_string(i) + "' || ASCII_CHAR(13) || ASCII_CHAR(10), x'0A27')");
    std::string files[2];
    for (bool overServer : {false, true}) {
        // Both passes build a fresh database from the same rows, so a difference between the files
        // can only come from the way the data was fetched.
        test::TempDatabase source(blobs, overServer);
        db::Connection own;
        own.setDatabaseName(source.name());
        own.setCharacterSet(db::Connection::CharacterSet::None);
        test::execute(own, rows);
        own.close();
        std::string file = source.dir().file("b.vmd").string();
        std::vector<std::string> problems = exportAll(source, file);
        EXPECT_TRUE(problems.empty()) << problems.front();
        // The bool serves as index: 0 is embedded, 1 is over the server.
        files[overServer] = fileBytes(file);
    }
    // Shows that the file has real content, since two empty files would also be equal.
    EXPECT_NE(files[0].find("'nota 5\r\n'"), std::string::npos);
    EXPECT_EQ(files[0].size(), files[1].size());
    // EXPECT_EQ would print both files in full on a failure.
    EXPECT_TRUE(files[0] == files[1]);
}
