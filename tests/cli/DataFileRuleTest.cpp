// What a data file may do to the database it is imported into: each text
// lands in its column's set or its row is named, nothing but data statements
// runs, a failing statement runs once, and the database is never written
// over by an output or a log, however it is named.
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/TempDatabase.h"

#include "db/Connection.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace dravel;
namespace fs = std::filesystem;

namespace {

using test::slurp;
const char *const templateText = test::clientesTemplate;
using test::writeFile;

test::ProcessRun runDravel(const std::string &args)
{
    return test::runProcess(std::string(DRAVEL_BINARY) + " " + args);
}

// Statements in UTF-8 over a NONE connection: the server takes each literal
// in the set its introducer names.
void execUtf8(const std::string &name, const std::vector<std::string> &statements)
{
    db::Connection connection;
    connection.setDatabaseName(name);
    connection.setCharacterSet(db::Connection::CharacterSet::None);
    test::execute(connection, statements);
}

// Embedded, or on the private server as a shop's database is reached.
class OverServer : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam() && test::serverAddress().empty())
            GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    }
};

} // namespace

// Head office in one set, shop in another: a text either lands as the same
// characters or its row is named (table, key, column) and the run says so.
TEST(CharacterSets, EveryTextLandsExactlyOrItsRowIsNamed)
{
    struct Row
    {
        int key;
        const char *text;
    };
    const std::vector<Row> rows = {{1, "Ana"},  {2, "Café €"}, {3, "Ελλάδα"},
                                   {4, "Łódź"}, {5, "ñandú"},  {6, "naïve ¿?"}};
    // What each set can hold of them, by key.
    auto holds = [](const std::string &set, int key) {
        if (set == "UTF8")
            return true;
        if (set == "WIN1252" || set == "NONE")
            return key != 3 && key != 4;
        return key == 1 || key == 5 || key == 6; // ISO8859_1: no euro sign
    };
    const std::vector<std::string> sets = {"UTF8", "WIN1252", "ISO8859_1", "NONE"};
    for (const std::string &from : sets) {
        test::TempDatabase source({"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, "
                                   "NOMBRE VARCHAR(40))"},
                                  false, from);
        source.connection().close();
        std::vector<std::string> inserts;
        for (const Row &row : rows)
            if (holds(from, row.key))
                inserts.push_back("INSERT INTO CLIENTES VALUES (" + std::to_string(row.key) +
                                  ", _UTF8 '" + row.text + "')");
        execUtf8(source.name(), inserts);
        std::string tpl = source.dir().file("t.vmt").string();
        writeFile(tpl, templateText);
        std::string data = source.dir().file("all.vmd").string();
        test::ProcessRun run = runDravel("export --database " + source.name() + " --template " +
                                         tpl + " --output " + data);
        ASSERT_EQ(run.status, 0) << from << run.output;
        for (const std::string &to : sets) {
            SCOPED_TRACE(from + " -> " + to);
            test::TempDatabase target({"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY "
                                       "KEY, NOMBRE VARCHAR(40))"},
                                      false, to);
            target.connection().close();
            std::string log = target.dir().file("error.log").string();
            run = runDravel("import --database " + target.name() + " " + data + " --error-log " +
                            log);
            std::vector<int> lost;
            for (const Row &row : rows)
                if (holds(from, row.key) && !holds(to, row.key))
                    lost.push_back(row.key);
            EXPECT_EQ(run.status, lost.empty() ? 0 : 1) << run.output;
            for (int key : lost)
                EXPECT_NE(run.output.find("tabla CLIENTES, clave CODIGO='" + std::to_string(key) +
                                          "', columna NOMBRE"),
                          std::string::npos)
                    << key << run.output;
            // Whatever arrived is what left.
            for (int key : lost)
                execUtf8(source.name(),
                         {"DELETE FROM CLIENTES WHERE CODIGO = " + std::to_string(key)});
            run = runDravel("verify --database " + source.name() + " --database " + target.name() +
                            " --template " + tpl);
            EXPECT_EQ(run.status, 0) << run.output;
            // Back as it was for the next target.
            std::vector<std::string> again;
            for (const Row &row : rows)
                if (std::find(lost.begin(), lost.end(), row.key) != lost.end())
                    again.push_back("INSERT INTO CLIENTES VALUES (" + std::to_string(row.key) +
                                    ", _UTF8 '" + row.text + "')");
            execUtf8(source.name(), again);
        }
    }
}

// Statements of other spellings than the export's get the same treatment,
// one by one and in blocks over the network.
TEST_P(OverServer, AnySpellingOfTheGrammarConvertsItsTexts)
{
    test::TempDatabase target({"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, "
                               "NOMBRE VARCHAR(40))"},
                              GetParam(), "WIN1252");
    target.exec("INSERT INTO CLIENTES VALUES (1, 'x')");
    target.connection().close();
    std::string data = target.dir().file("in.vmd").string();
    writeFile(data, "\xEF\xBB\xBF"
                "insert into clientes (codigo, nombre) values ('2', 'Café');\r\n"
                "insert into clientes (codigo, nombre) values ('3', 'Ελλάδα');\r\n"
                "insert into clientes (codigo, nombre) values ('4', 'Łódź');\r\n"
                "insert into clientes (codigo, nombre) values ('5', 'ñandú €');\r\n"
                "UPDATE CLIENTES SET NOMBRE = 'Crème' WHERE CODIGO=1;\r\n"
                "UPDATE CLIENTES SET NOMBRE = 'Ελλάδα' WHERE CODIGO=1;\r\n");
    test::ProcessRun run = runDravel("import --database " + target.name() + " " + data +
                                     " --error-log " + target.dir().file("e.log").string());
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char *named :
         {"Error en línea (1): Un texto tiene caracteres que la columna no puede guardar: tabla "
          "CLIENTES, clave CODIGO='3', columna NOMBRE",
          "Error en línea (2): Un texto tiene caracteres que la columna no puede guardar: tabla "
          "CLIENTES, clave CODIGO='4', columna NOMBRE",
          "Error en línea (5): Un texto tiene caracteres que la columna no puede guardar: tabla "
          "CLIENTES, clave CODIGO=1, columna NOMBRE"})
        EXPECT_NE(run.output.find(named), std::string::npos) << named << run.output;
    EXPECT_EQ(target.column("SELECT NOMBRE FROM CLIENTES ORDER BY CODIGO"),
              (std::vector<std::string>{"Cr\xE8me", "Caf\xE9",
                                        "\xF1"
                                        "and\xFA \x80"}));
}

// A hand-written script (--any-sql) runs as written, and its texts still
// land in their columns' sets or fail: literals, BLOB markers and all,
// from a UTF-8 file and from a Windows-1252 one.
TEST_P(OverServer, AScriptsTextsLandInTheirColumnsSetsToo)
{
    const std::initializer_list<std::string> schema = {
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(40), "
        "B BLOB SUB_TYPE TEXT)"};
    test::TempDatabase shop(schema, GetParam(), "WIN1252");
    shop.connection().close();
    std::string data = shop.dir().file("in.sql").string();
    std::string log = shop.dir().file("e.log").string();
    writeFile(data, "\xEF\xBB\xBF"
                "INSERT INTO T(ID,V,B) VALUES (0+1,'Café €',::BLOB::'Crème');\r\n"
                "INSERT INTO T(ID,V) VALUES (0+2,'Ελλάδα');\r\n"
                "INSERT INTO T(ID,B) VALUES (0+3,::BLOB::'Łódź');\r\n");
    test::ProcessRun run = runDravel("import --any-sql --database " + shop.name() + " " + data +
                                     " --error-log " + log);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Error en línea (1)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Error en línea (2): Un texto tiene caracteres"), std::string::npos)
        << run.output;
    EXPECT_EQ(shop.column("SELECT V FROM T"), std::vector<std::string>{"Caf\xE9 \x80"});
    EXPECT_EQ(shop.column("SELECT B FROM T"), std::vector<std::string>{"Cr\xE8me"});

    test::TempDatabase office(schema, GetParam(), "UTF8");
    office.connection().close();
    writeFile(data, "INSERT INTO T(ID,V,B) VALUES (0+1,'Caf\xE9 \x80',::BLOB::'Cr\xE8me');\r\n");
    run = runDravel("import --any-sql --database " + office.name() + " " + data + " --error-log " +
                    log);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(office.column("SELECT V FROM T"), std::vector<std::string>{"Caf\xE9 \x80"});
    EXPECT_EQ(office.column("SELECT B FROM T"), std::vector<std::string>{"Cr\xE8me"});
}

// Each way around the rule, alone and among data: it must change nothing
// outside the rows its statement names.
TEST_P(OverServer, NothingButDataRunsFromADataFile)
{
    test::TempDatabase database(
        {"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40))",
         "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY)",
         "CREATE TABLE SIDE_LOG (N INTEGER)", "CREATE GENERATOR G_TEST",
         "CREATE PROCEDURE P_SIDE RETURNS (C INTEGER, N VARCHAR(40)) AS BEGIN "
         "DELETE FROM VENTAS; C = 50; N = 'x'; SUSPEND; END",
         "CREATE PROCEDURE P_AUTO RETURNS (C INTEGER, N VARCHAR(40)) AS BEGIN "
         "IN AUTONOMOUS TRANSACTION DO INSERT INTO SIDE_LOG VALUES (1); C = 51; N = 'y'; "
         "SUSPEND; END",
         "CREATE FUNCTION F_SIDE RETURNS INTEGER AS BEGIN "
         "IN AUTONOMOUS TRANSACTION DO INSERT INTO SIDE_LOG VALUES (2); RETURN 52; END"},
        GetParam());
    database.exec(std::vector<std::string>{"INSERT INTO VENTAS VALUES (7)",
                                           "INSERT INTO CLIENTES VALUES (1, 'Ana')"});
    database.connection().close();
    const char *ways[] = {
        "INSERT INTO CLIENTES(CODIGO,NOMBRE) SELECT C, N FROM P_SIDE;",
        "INSERT INTO CLIENTES(CODIGO,NOMBRE) SELECT C, N FROM P_AUTO;",
        "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES (F_SIDE(),'f');",
        "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES (GEN_ID(G_TEST, 5000),'g');",
        "UPDATE CLIENTES SET NOMBRE='h' WHERE CODIGO = GEN_ID(G_TEST, 1000000);",
        "UPDATE CLIENTES SET NOMBRE = (SELECT N FROM P_SIDE) WHERE CODIGO='1';",
        "UPDATE CLIENTES SET NOMBRE = (SELECT N FROM P_AUTO) WHERE CODIGO='1';",
        "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES (NEXT VALUE FOR G_TEST,'n');",
    };
    std::string data = database.dir().file("in.vmd").string();
    std::string log = database.dir().file("e.log").string();
    for (const char *way : ways) {
        SCOPED_TRACE(way);
        // First in the file, and after a data statement.
        for (bool first : {true, false}) {
            writeFile(data, std::string(first ? "" : "INSERT INTO VENTAS(NUMERO) VALUES ('8');\r\n") +
                            way + "\r\n");
            test::ProcessRun run = runDravel("import --database " + database.name() + " " + data +
                                             " --error-log " + log);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("Sentencia no permitida en un fichero de datos"),
                      std::string::npos)
                << run.output;
            database.exec("DELETE FROM VENTAS WHERE NUMERO = 8");
            EXPECT_EQ(database.column("SELECT NUMERO FROM VENTAS"), std::vector<std::string>{"7"});
            EXPECT_EQ(database.column("SELECT NOMBRE FROM CLIENTES"),
                      std::vector<std::string>{"Ana"});
            EXPECT_EQ(database.column("SELECT GEN_ID(G_TEST, 0) FROM RDB$DATABASE"),
                      std::vector<std::string>{"0"});
            EXPECT_EQ(database.column("SELECT COUNT(*) FROM SIDE_LOG"),
                      std::vector<std::string>{"0"});
            database.connection().close();
        }
    }
}

// A trigger takes a generator value and logs in an autonomous transaction,
// then refuses the row: the generator and the log move as often as isql
// would make them, once per statement, embedded and over the network, in
// batches too.
TEST_P(OverServer, AFailingStatementRunsOnce)
{
    test::TempDatabase database(
        {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))",
         "CREATE TABLE T_LOG (ID INTEGER, G INTEGER)", "CREATE GENERATOR G_AUTO",
         "CREATE EXCEPTION E_NO 'fila rechazada'",
         "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN "
         "IN AUTONOMOUS TRANSACTION DO INSERT INTO T_LOG VALUES (NEW.ID, GEN_ID(G_AUTO, 1)); "
         "IF (NEW.V = 'no') THEN EXCEPTION E_NO; END"},
        GetParam());
    database.connection().close();
    std::string data = database.dir().file("in.vmd").string();
    std::string log = database.dir().file("e.log").string();
    struct Case
    {
        std::vector<std::string> values;
    };
    const std::vector<Case> cases = {
        {{"no"}},
        {{"a", "b", "no", "d", "e"}},
        {{"no", "b", "c", "d"}},
        {{"a", "b", "c", "d", "e", "f", "g", "no", "i", "no"}},
    };
    int next = 1;
    int64_t runs = 0;
    int64_t refused = 0;
    for (const Case &c : cases) {
        std::string content;
        int failing = 0;
        for (const std::string &v : c.values) {
            content +=
                "INSERT INTO T(ID,V) VALUES ('" + std::to_string(next++) + "','" + v + "');\r\n";
            failing += v == "no";
        }
        refused += failing;
        writeFile(data, content);
        test::ProcessRun run =
            runDravel("import --database " + database.name() + " " + data + " --error-log " + log);
        EXPECT_EQ(run.status, 1) << run.output;
        runs += static_cast<int64_t>(c.values.size());
        EXPECT_EQ(database.column("SELECT GEN_ID(G_AUTO, 0) FROM RDB$DATABASE"),
                  std::vector<std::string>{std::to_string(runs)});
        EXPECT_EQ(database.column("SELECT COUNT(*) FROM T_LOG"),
                  std::vector<std::string>{std::to_string(runs)});
        EXPECT_EQ(database.column("SELECT COUNT(DISTINCT ID) FROM T_LOG"),
                  std::vector<std::string>{std::to_string(runs)});
        size_t reported = 0;
        for (size_t at = 0;
             (at = run.output.find("Error en l\xC3\xADnea", at)) != std::string::npos; ++at)
            ++reported;
        EXPECT_EQ(reported, static_cast<size_t>(failing)) << run.output;
        // A row that fails inside a block (not as its first row) is told by
        // its error's code on Firebird 3, whose server gives a block's
        // handler no more (the row does not run again to hear the rest);
        // Firebird 4 gives the handler the whole message.
        EXPECT_TRUE(run.output.find("E_NO") != std::string::npos ||
                    (GetParam() && run.output.find("335544517") != std::string::npos))
            << run.output;
        if (database.connection().engineMajorVersion() >= 4) {
            EXPECT_EQ(run.output.find("335544517"), std::string::npos) << run.output;
        }
        database.connection().close();
    }
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM T"),
              std::vector<std::string>{std::to_string(runs - refused)});
}

INSTANTIATE_TEST_SUITE_P(, OverServer, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Server" : "Embedded"; });

// The database is known by the file its server has open, not by its name.
TEST(DatabaseTarget, NoSpellingOfTheDatabaseMakesItAnOutputOrALog)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase database(
        {"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40))"}, true);
    database.exec("INSERT INTO CLIENTES VALUES (1, 'Ana')");
    database.connection().close();
    // "127.0.0.1/PORT:/path/x.fdb"
    const std::string name = database.name();
    const std::string port = name.substr(name.find('/') + 1, name.find(':') - name.find('/') - 1);
    const std::string path = name.substr(name.find(':') + 1);
    std::string tpl = database.dir().file("t.vmt").string();
    writeFile(tpl, templateText);
    std::string data = database.dir().file("in.vmd").string();
    writeFile(data, "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('2','Luis');\r\n");
    const std::string before = slurp(path);
    for (const std::string host : {"127.1", "LOCALHOST", "Localhost", "127.0.0.01", "0.0.0.0"}) {
        for (const std::string &spelled :
             {host + "/" + port + ":" + path, "inet://" + host + ":" + port + "/" + path}) {
            SCOPED_TRACE(spelled);
            test::ProcessRun run = runDravel("export --database " + spelled + " --template " + tpl +
                                             " --output " + path);
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find("no puede ser la base de datos"), std::string::npos)
                << run.output;
            run = runDravel("import --database " + spelled + " " + data + " --error-log " + path);
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_NE(run.output.find("no puede ser la base de datos"), std::string::npos)
                << run.output;
            // The server writes its own pages; a data file or log would be small.
            EXPECT_GE(fs::file_size(path), before.size()) << "the database was written";
        }
    }
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM CLIENTES"), std::vector<std::string>{"1"});
}

// A log never replaces what a run reads or what holds data.
TEST(DatabaseTarget, AnErrorLogNeverReplacesATemplateADataFileOrADatabase)
{
    test::TempDatabase database(
        {"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40))"});
    test::TempDatabase other;
    database.connection().close();
    other.connection().close();
    std::string tpl = database.dir().file("t.vmt").string();
    writeFile(tpl, templateText);
    std::string data = database.dir().file("in.vmd").string();
    writeFile(data, "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('2','Luis');\r\n");
    std::string otherData = database.dir().file("other.vmd").string();
    writeFile(otherData, "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('3','Eva');\r\n");
    for (const std::string &target : {tpl, otherData, other.name()}) {
        std::string before = slurp(target);
        test::ProcessRun run = runDravel("import --database " + database.name() + " " + data +
                                         " --error-log " + target);
        EXPECT_EQ(run.status, 2) << target << run.output;
        EXPECT_TRUE(slurp(target) == before) << target;
    }
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM CLIENTES"), std::vector<std::string>{"0"});
}

// An alias of the server's databases.conf is resolved by the server's answer.
TEST(DatabaseTarget, AnAliasIsKnownByTheFileItStandsFor)
{
    test::PrivateServer server(DRAVEL_SCRIPTS);
    test::TempDir dir;
    std::string path = dir.file("shop.fdb").string();
    db::Connection::createDatabase(server.databaseName(path), "SYSDBA", server.password());
    {
        db::Connection connection;
        connection.setDatabaseName(server.databaseName(path));
        connection.setPassword(server.password());
        test::execute(connection, {"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, "
                                   "NOMBRE VARCHAR(40))"});
    }
    // The server reads its aliases again when the file changes.
    std::string aliases = server.folder() + "/databases.conf";
    std::string content = slurp(aliases);
    fs::remove(aliases);
    writeFile(aliases, content + "\nshop_alias = " + path + "\n");
    // It looks at the file's time in whole seconds, and the script wrote the
    // file this same second.
    fs::last_write_time(aliases, fs::file_time_type::clock::now() + std::chrono::seconds(2));
    std::string tpl = dir.file("t.vmt").string();
    writeFile(tpl, templateText);
    std::string data = dir.file("in.vmd").string();
    writeFile(data, "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('2','Luis');\r\n");
    const std::string name = server.databaseName("shop_alias");
    const std::string env = "ISC_PASSWORD=" + server.password() + " ";
    const auto size = fs::file_size(path);
    test::ProcessRun run = test::runProcess(env + DRAVEL_BINARY + " export --database " + name +
                                            " --template " + tpl + " --output " + path);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("no puede ser la base de datos"), std::string::npos) << run.output;
    run = test::runProcess(env + DRAVEL_BINARY + " import --database " + name + " " + data +
                           " --error-log " + path);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("no puede ser la base de datos"), std::string::npos) << run.output;
    EXPECT_GE(fs::file_size(path), size);
    // The alias does reach the database: an import by it runs.
    run = test::runProcess(env + DRAVEL_BINARY + " import --database " + name + " " + data +
                           " --error-log " + dir.file("e.log").string());
    EXPECT_EQ(run.status, 0) << run.output;
}
