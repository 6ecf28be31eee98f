// The types Firebird 4 added (INT128 and the NUMERIC and DECIMAL stored in
// it, DECFLOAT, TIME and TIMESTAMP WITH TIME ZONE) against a real 4.0 engine:
// embedded for the command's export, prepared import and verify, and the
// private server for the batched import over TCP. Each family's edge values
// go out and back as INSERT, UPDATE and merge statements, with the family's
// column as the key and as a filter field.

#include "support/Process.h"
#include "support/TempDatabase.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "transfer/GeneratorSync.h"
#include "transfer/Runs.h"
#include "transfer/TableExporter.h"

#include "transfer/TestPrompts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

using namespace dravel;

namespace {

test::ProcessRun runDravel(const std::string &args)
{
    return test::runProcess(std::string(DRAVEL_BINARY) + " " + args);
}

// The embedded engine's version, "4.0.5" or "3.0.11".
std::string embeddedEngineVersion()
{
    test::TempDatabase database;
    db::Transaction transaction(database.connection());
    db::Query query(transaction);
    query.setSql("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE");
    query.open();
    return query.value(0).textValue();
}

struct Family
{
    const char *name;
    const char *table; // CREATE TABLE F (K ... PRIMARY KEY, ...)
    std::vector<std::string> rows;
    const char *fields; // what `dravel fields` prints
    // The template's bounds of K, around every row.
    const char *min;
    const char *max;
    // A filter on K as typed on the command line, and the rows inside it.
    const char *filter;
    size_t filtered;
    // Texts isql-fb must show in the copy, as the source holds them.
    std::vector<std::string> shown;
};

void PrintTo(const Family &family, std::ostream *out)
{
    *out << family.name;
}

const Family families[] = {
    {"Int128",
     "CREATE TABLE F (K INT128 NOT NULL PRIMARY KEY, N NUMERIC(38,4), D DECIMAL(19,0), "
     "V VARCHAR(10))",
     {"INSERT INTO F VALUES (170141183460469231731687303715884105727, "
      "9999999999999999999999999999999999.9999, 9999999999999999999, 'max')",
      "INSERT INTO F VALUES (-170141183460469231731687303715884105728, "
      "-9999999999999999999999999999999999.9999, -9999999999999999999, 'min')",
      "INSERT INTO F VALUES (0, 0.0001, 0, 'cero')",
      "INSERT INTO F VALUES (1, -0.0001, NULL, 'uno')"},
     "K\t37\tPK\nN\t37\nD\t37\nV\t24\n",
     "-170141183460469231731687303715884105728",
     "170141183460469231731687303715884105727",
     "F.K=-1..1",
     2,
     {"170141183460469231731687303715884105727", "-170141183460469231731687303715884105728",
      "9999999999999999999999999999999999.9999", "-9999999999999999999999999999999999.9999",
      "-9999999999999999999", "-0.0001"}},
    {"DecFloat",
     "CREATE TABLE F (K DECFLOAT(34) NOT NULL PRIMARY KEY, D16 DECFLOAT(16), D34 DECFLOAT(34), "
     "V VARCHAR(10))",
     {"INSERT INTO F VALUES ('1234567890123456789012345678901234', 'NaN', '-Infinity', 'a')",
      "INSERT INTO F VALUES ('-1.50', 'Infinity', '1.000', 'b')",
      "INSERT INTO F VALUES ('0', '-0', '-0E+3', 'c')",
      "INSERT INTO F VALUES ('1E-398', '1E-398', '9.999999999999999999999999999999999E+6144', "
      "'d')"},
     "K\t37\tPK\nD16\t37\nD34\t37\nV\t24\n",
     // Not -Infinity..Infinity: Firebird 4.0.5 then finds only some rows
     // through the key's index.
     "-1E+6144",
     "1E+6144",
     "F.K=-2..0",
     2,
     {"1234567890123456789012345678901234", "NaN", "-Infinity", "Infinity", "1.000", "-1.50",
      "-0E+3", "1E-398", "9.999999999999999999999999999999999E+6144"}},
    {"TimeZone",
     "CREATE TABLE F (K TIMESTAMP WITH TIME ZONE NOT NULL PRIMARY KEY, T TIME WITH TIME ZONE, "
     "V VARCHAR(10))",
     {"INSERT INTO F VALUES ('2023-12-31 23:59:59.9999 Europe/Madrid', "
      "'23:59:59.9999 Europe/Madrid', 'a')",
      "INSERT INTO F VALUES ('2023-07-01 10:00:00.0001 +05:30', '00:00:00 +05:30', 'b')",
      "INSERT INTO F VALUES ('0001-01-01 00:00:00 UTC', '23:59:59.9999 -03:00', 'c')",
      "INSERT INTO F VALUES ('9999-12-31 23:59:59.9999 UTC', NULL, 'd')"},
     "K\t49\tPK\nT\t49\nV\t24\n",
     "01/01/0001 00:00 UTC",
     "31/12/9999 23:59:59.9999 UTC",
     "'F.K=01/07/2023 00:00 +05:30..31/12/2023 23:59:59.9999 Europe/Madrid'",
     2,
     {"2023-12-31 23:59:59.9999 Europe/Madrid", "23:59:59.9999 Europe/Madrid",
      "2023-07-01 10:00:00.0001 +05:30", "00:00:00.0000 +05:30", "23:59:59.9999 -03:00",
      "0001-01-01 00:00:00.0000 UTC", "9999-12-31 23:59:59.9999 UTC"}},
};

class Firebird4Types : public testing::TestWithParam<Family>
{
protected:
    void SetUp() override
    {
        std::string version = embeddedEngineVersion();
        if (std::atoi(version.c_str()) >= 4)
            return;
        // A run that is there for these tests (CI's Debian 13 pass) says
        // so, and then a 3.0 engine is a failure rather than a skip.
        if (const char *required = std::getenv("DRAVEL_REQUIRE_FIREBIRD4"); required && *required)
            FAIL() << "DRAVEL_REQUIRE_FIREBIRD4 is set, but the embedded engine is Firebird "
                   << version;
        GTEST_SKIP() << "the embedded engine is Firebird " << version
                     << "; these tests need a 4.0 engine (Debian 13)";
    }
};

std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t lineCount(const std::string &path)
{
    std::string bytes = fileBytes(path);
    size_t lines = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// What isql-fb shows of the table, as a user would look at it.
std::string shownByIsql(const std::string &database,
                        const std::string &select = "SELECT * FROM F ORDER BY K")
{
    test::ProcessRun run = test::runProcess("echo 'SET LIST ON; " + select +
                                            ";' | isql-fb -q -user SYSDBA '" + database + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

// The template of table F with every field, K the key and its filter field
// with the bounds given.
std::string templateFor(const std::string &source, const std::string &folder,
                        const std::string &min, const std::string &max)
{
    std::string tpl = folder + "/f.vmt";
    test::ProcessRun made =
        runDravel("template --database " + source + " --output " + tpl + " --tables F");
    EXPECT_EQ(made.status, 0) << made.output;
    std::string text = fileBytes(tpl);
    // K's block as the template wrote it (name, type code, key flag) goes
    // into the empty filter section.
    const std::string empty = "\t[Filter]\r\n\t[EndFilter]\r\n";
    size_t at = text.find(empty);
    size_t k = text.find("\t[Field_0]\r\n");
    size_t next = text.find("\t[Field_1]\r\n");
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos)
        return tpl;
    text.replace(at, empty.size(),
                 "\t[Filter]\r\n" + text.substr(k, next - k) + "\tAlias=\r\n\tMin=" + min +
                     "\r\n\tMax=" + max + "\r\n\t[EndFilter]\r\n");
    std::ofstream(tpl, std::ios::binary) << text;
    return tpl;
}

ImportResult importOverServer(const std::string &name, const std::string &file,
                              const std::string &log)
{
    return test::importInto(name, file, log);
}

} // namespace

TEST_P(Firebird4Types, EdgeValuesTravelExactlyAsInsertsUpdatesAndMerges)
{
    const Family &family = GetParam();
    test::TempDatabase source({family.table});
    source.exec(family.rows);
    source.connection().close();
    const std::string folder = source.dir().path().string();
    const std::string src = source.name();

    test::ProcessRun fields = runDravel("fields --database " + src + " F");
    ASSERT_EQ(fields.status, 0) << fields.output;
    EXPECT_EQ(fields.output, family.fields);

    const std::string tpl = templateFor(src, folder, family.min, family.max);
    const std::string shownInSource = shownByIsql(src);
    for (const std::string &text : family.shown)
        EXPECT_NE(shownInSource.find(text), std::string::npos) << text << " in\n" << shownInSource;

    // A filter on the family's own column picks its rows by value.
    const std::string filtered = folder + "/filtered.vmd";
    test::ProcessRun part = runDravel("export --database " + src + " --template " + tpl +
                                      " --output " + filtered + " --filter " + family.filter);
    ASSERT_EQ(part.status, 0) << part.output;
    EXPECT_EQ(lineCount(filtered), family.filtered) << fileBytes(filtered);

    test::TempDatabase embedded({family.table});
    embedded.connection().close();
    std::vector<std::string> targets = {embedded.name()};
    std::unique_ptr<test::TempDatabase> served;
    if (!test::serverAddress().empty()) {
        served = std::make_unique<test::TempDatabase>(
            std::initializer_list<std::string>{family.table}, true);
        served->connection().close();
        targets.push_back(served->name());
    }
    const std::string file = folder + "/f.vmd";
    for (const std::string &target : targets) {
        SCOPED_TRACE(target);
        const bool remote = target != embedded.name();
        auto import = [&](const std::string &options) {
            test::ProcessRun exported = runDravel("export --database " + src + " --template " +
                                                  tpl + " --output " + file + " " + options);
            ASSERT_EQ(exported.status, 0) << exported.output;
            if (remote) {
                // Over TCP the rows go many to an EXECUTE BLOCK.
                ImportResult result = importOverServer(target, file, folder + "/error.log");
                EXPECT_TRUE(result.committed);
                EXPECT_EQ(result.failed, 0) << fileBytes(folder + "/error.log");
                EXPECT_EQ(result.unchanged, 0);
                EXPECT_GT(result.batched, 0) << options;
            } else {
                test::ProcessRun imported = runDravel("import --database " + target + " " + file);
                EXPECT_EQ(imported.status, 0) << imported.output << fileBytes(file);
            }
        };
        auto verify = [&]() {
            return runDravel("verify --database " + src + " --database " + target + " --template " +
                             tpl);
        };
        import("");
        test::ProcessRun same = verify();
        EXPECT_EQ(same.status, 0) << same.output << fileBytes(file);
        EXPECT_EQ(shownByIsql(target), shownInSource);

        // Changed rows come back through UPDATE ... WHERE K=..., missing ones
        // through a merge MATCHING (K).
        db::Connection changed;
        changed.setDatabaseName(target);
        test::execute(changed, {"UPDATE F SET V = 'otro'"});
        changed.close();
        EXPECT_EQ(verify().status, 1);
        import("--update F");
        same = verify();
        EXPECT_EQ(same.status, 0) << same.output << fileBytes(file);

        test::execute(changed,
                      {"DELETE FROM F WHERE V <> 'a' AND V <> 'max'", "UPDATE F SET V = 'otro'"});
        changed.close();
        import("--merge F");
        same = verify();
        EXPECT_EQ(same.status, 0) << same.output << fileBytes(file);
        EXPECT_EQ(shownByIsql(target), shownInSource);
    }
}

INSTANTIATE_TEST_SUITE_P(, Firebird4Types, testing::ValuesIn(families),
                         [](const auto &info) { return std::string(info.param.name); });

// A zone is part of the value: the same instant in another zone differs.
TEST_F(Firebird4Types, VerifyTellsTheSameInstantInAnotherZoneApart)
{
    const char *table = "CREATE TABLE F (K INTEGER NOT NULL PRIMARY KEY, "
                        "TS TIMESTAMP WITH TIME ZONE, T TIME WITH TIME ZONE)";
    test::TempDatabase a({table});
    a.exec("INSERT INTO F VALUES (1, '2023-12-31 23:00 Europe/Madrid', '10:00 +05:30')");
    a.connection().close();
    test::TempDatabase b({table});
    b.exec("INSERT INTO F VALUES (1, '2023-12-31 22:00 UTC', '10:00 +05:30')");
    b.connection().close();
    const std::string tpl = templateFor(a.name(), a.dir().path().string(), "1", "1");
    test::ProcessRun run = runDravel("verify --database " + a.name() + " --database " + b.name() +
                                     " --template " + tpl);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("distinta en TS"), std::string::npos) << run.output;
}

// A server set to DataTypeCompatibility = 3.0 (here for one database, by the
// alias the private server defines) hands the new types over in Firebird 3's
// forms, a time stamp with its zone as a plain UTC time: the export still
// gets every value exactly, zone and digits.
TEST_F(Firebird4Types, AServerSetToFirebird3FormsStillGivesTheExactValues)
{
    const std::string server = test::serverAddress();
    if (server.empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    const std::string legacy = server + ":dravel_legacy_types";
    try {
        db::Connection::createDatabase(legacy);
    } catch (const Error &) {
        // Made by an earlier run against the same server.
    }
    const char *table = "RECREATE TABLE F (K INTEGER NOT NULL PRIMARY KEY, "
                        "TS TIMESTAMP WITH TIME ZONE, T TIME WITH TIME ZONE, I INT128, "
                        "N NUMERIC(38,4), D DECFLOAT(34))";
    db::Connection connection;
    connection.setDatabaseName(legacy);
    test::execute(connection,
                  {table, "INSERT INTO F VALUES (1, '2023-12-31 23:59:59.9999 Europe/Madrid', "
                          "'23:59:59.9999 +05:30', 170141183460469231731687303715884105727, "
                          "-9999999999999999999999999999999999.9999, '1.000')"});
    connection.close();

    // The server's setting is in force: a plain session sees the time in its
    // own zone, without the value's.
    const std::string shown = shownByIsql(legacy, "SELECT TS FROM F");
    EXPECT_NE(shown.find("59:59.9999"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Europe/Madrid"), std::string::npos) << shown;

    test::TempDatabase copy({table});
    copy.connection().close();
    const std::string folder = copy.dir().path().string();
    const std::string tpl = templateFor(legacy, folder, "1", "1");
    const std::string file = folder + "/legacy.vmd";
    test::ProcessRun exported =
        runDravel("export --database " + legacy + " --template " + tpl + " --output " + file);
    ASSERT_EQ(exported.status, 0) << exported.output;
    const std::string written = fileBytes(file);
    for (const char *literal :
         {"'2023-12-31 23:59:59.9999 Europe/Madrid'", "'23:59:59.9999 +05:30'",
          "'170141183460469231731687303715884105727'", "'-9999999999999999999999999999999999.9999'",
          "'1.000'"})
        EXPECT_NE(written.find(literal), std::string::npos) << literal << " in " << written;
    test::ProcessRun imported = runDravel("import --database " + copy.name() + " " + file);
    EXPECT_EQ(imported.status, 0) << imported.output;
    test::ProcessRun same = runDravel("verify --database " + legacy + " --database " + copy.name() +
                                      " --template " + tpl);
    EXPECT_EQ(same.status, 0) << same.output;
    EXPECT_NE(shownByIsql(copy.name()).find("23:59:59.9999 Europe/Madrid"), std::string::npos);
}

// A generator that fills an INT128 column is raised past the column's
// largest value like one that fills a BIGINT.
TEST_F(Firebird4Types, GeneratorsFeedingAnInt128ColumnAreRaised)
{
    test::TempDatabase database({"CREATE SEQUENCE G_F",
                                 "CREATE TABLE F (K INT128 NOT NULL PRIMARY KEY, V VARCHAR(10))",
                                 "CREATE TRIGGER F_K FOR F BEFORE INSERT AS BEGIN "
                                 "IF (NEW.K IS NULL) THEN NEW.K = GEN_ID(G_F, 1); END"});
    database.exec(std::vector<std::string>{
        "INSERT INTO F VALUES (9000000000000000000, 'a')",
        "INSERT INTO F VALUES (-170141183460469231731687303715884105728, 'b')"});
    std::vector<GeneratorMove> moved = syncGenerators(database.connection());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].generator, "G_F");
    EXPECT_EQ(moved[0].newValue, 9000000000000000000);
}

// A session whose types are bound back to their native forms still reads
// them as the server's texts: each statement asks for them so.
TEST_F(Firebird4Types, NativeFormsAreReadAsTheServersTexts)
{
    test::TempDatabase database({"CREATE TABLE F (K INTEGER NOT NULL PRIMARY KEY, I INT128, "
                                 "N NUMERIC(38,4), D DECFLOAT(16), S TIMESTAMP WITH TIME ZONE, "
                                 "T TIME WITH TIME ZONE)"});
    database.exec("INSERT INTO F VALUES (1, -170141183460469231731687303715884105728, "
                  "-9999999999999999999999999999999999.9999, '-0', "
                  "'2023-12-31 23:59:59.9999 Europe/Madrid', '23:59:59.9999 +05:30')");
    test::execute(database.connection(),
                  {"SET BIND OF INT128 TO NATIVE", "SET BIND OF DECFLOAT TO NATIVE",
                   "SET BIND OF TIME ZONE TO NATIVE"});
    db::Transaction transaction(database.connection());
    db::Query query(transaction);
    query.setSql("SELECT I, N, D, S, T FROM F");
    query.open();
    const char *expected[] = {"-170141183460469231731687303715884105728",
                              "-9999999999999999999999999999999999.9999", "-0",
                              "2023-12-31 23:59:59.9999 Europe/Madrid", "23:59:59.9999 +05:30"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(query.value(i), Value::text(expected[i])) << query.fieldName(i);
}
