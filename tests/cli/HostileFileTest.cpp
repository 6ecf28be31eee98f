// Wrong paths, stray bytes and files from elsewhere given to `dravel export`
// and `dravel import`: nothing the run reads is written over, nothing but
// data statements runs, and a failure is never reported as success.
#include "support/ChildProcess.h"
#include "support/EndMarks.h"
#include "support/Process.h"
#include "support/TempDatabase.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace dravel;
namespace fs = std::filesystem;

namespace {

// The arguments are joined into one command line that a shell splits, as the pipes other tests
// pass to runProcess show, so paths and values go in unquoted and must hold no spaces or shell
// characters. A run ends with 0 when it worked, 1 when it ran but had an incident, and 2 when it
// was refused.
test::ProcessRun runDravel(const std::string &args)
{
    return test::runProcess(std::string(DRAVEL_BINARY) + " " + args);
}

// Binary mode keeps CRLF, NUL and the bytes of a database page as they are. A file that cannot be
// opened reads as an empty string, so a missing log or output shows up as a failed comparison and
// not as an exception.
std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A template for CLIENTES alone, with CODIGO as its key and an empty filter section, so an export
// with it gives both fixture rows and nothing of VENTAS. Lines end in CRLF.
const char *templateText =
    "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n"
    "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
    "[MasterTables]\r\n\tTableName=CLIENTES\r\n\tAlias=\r\n\t[Fields]\r\n"
    "\t[Field_0]\r\n\tName=CODIGO\r\n\tType=3\r\n\tPrimaryKey=1\r\n"
    "\t[Field_1]\r\n\tName=NOMBRE\r\n\tType=24\r\n\tPrimaryKey=0\r\n"
    "\t[Filter]\r\n\t[EndFilter]\r\n\t[SlaveTables]\r\n\t[EndSlaveTables]\r\n"
    "\tEndMasterTable=CLIENTES\r\n[EndMasterTables]\r\n";

class HostileFile : public testing::Test
{
protected:
    // Each test gets its own database, template and data file in one temporary directory, so a
    // test may damage or link them freely.
    HostileFile()
        : database({"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, "
                    "NOMBRE VARCHAR(8000))",
                    "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY, "
                    "CODIGO INTEGER)"})
    {
        database.exec({"INSERT INTO CLIENTES VALUES (1, 'Ana')",
                       "INSERT INTO CLIENTES VALUES (2, 'Luis')",
                       "INSERT INTO VENTAS VALUES (7, 2)"});
        // The fixture lets go of the database before the command opens it from another process. A
        // test that queries it between two runs has to close it again, as
        // DataFileFromAPipeIsReadOnce does.
        database.connection().close();
        tpl = file("t.vmt");
        std::ofstream(tpl, std::ios::binary) << templateText;
        data = file("in.vmd");
        // A valid insert of a row the fixture does not have: if a run that should be refused did
        // import it, VENTAS would count 2 rows and not 1.
        std::ofstream(data, std::ios::binary) << "INSERT INTO VENTAS(NUMERO) VALUES ('8');\r\n";
    }

    std::string file(const std::string &name) const { return database.dir().file(name).string(); }
    std::string db() const { return database.name(); }

    test::TempDatabase database;
    std::string tpl;
    std::string data;
};

} // namespace

TEST_F(HostileFile, OutputOrErrorLogThatTheRunReadsIsRefusedBeforeAnythingRuns)
{
    // The same file under other names. A symbolic link gives itself away when its path is
    // resolved, but a hard link is an equal name for the same file, so comparing paths misses it
    // and the file's identity has to be compared.
    fs::create_symlink(db(), file("link.fdb"));
    fs::create_hard_link(db(), file("hard.fdb"));
    fs::create_symlink(tpl, file("link.vmt"));
    fs::create_symlink(data, file("link.vmd"));
    const std::string exportArgs = "export --database " + db() + " --template " + tpl;
    const std::string importArgs = "import --database " + db() + " " + data;
    struct Case
    {
        std::string args;
        std::string message;
    };
    // The cases cover the plain path, both kinds of link and a path spelled with "./". The last
    // one turns the link round: the database is opened through it and the log names the real file.
    const Case cases[] = {
        {exportArgs + " --output " + db(), "El fichero de salida no puede ser la base de datos"},
        {exportArgs + " --output " + file("link.fdb"), "no puede ser la base de datos"},
        {exportArgs + " --output " + file("hard.fdb"), "no puede ser la base de datos"},
        {exportArgs + " --output " + file("./t.vmt"), "no puede ser la plantilla"},
        {exportArgs + " --output " + file("link.vmt"), "no puede ser la plantilla"},
        {importArgs + " --error-log " + db(),
         "El registro de errores no puede ser la base de datos"},
        {importArgs + " --error-log " + file("link.fdb"), "no puede ser la base de datos"},
        {importArgs + " --error-log " + file("link.vmd"), "no puede ser el fichero de datos"},
        {"import --database " + file("link.fdb") + " " + data + " --error-log " + db(),
         "no puede ser la base de datos"},
    };
    // The contents are taken before the first run and compared after each one, so a case that
    // damages a file is named by its own arguments. No test connection is opened until the loop
    // ends, because a transaction of the test's own would change the database's header page.
    const std::string databaseBytes = slurp(db());
    const std::string templateBytes = slurp(tpl);
    const std::string dataBytes = slurp(data);
    for (const Case &c : cases) {
        test::ProcessRun run = runDravel(c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
        // "Comienzo" marks the start of the run's work; without it the refusal came before any of
        // that.
        EXPECT_EQ(run.output.find("Comienzo"), std::string::npos) << run.output;
        // Compared as a boolean because EXPECT_EQ would print both databases, binary pages and
        // all, on a mismatch.
        EXPECT_TRUE(slurp(db()) == databaseBytes) << c.args;
        EXPECT_EQ(slurp(tpl), templateBytes) << c.args;
        EXPECT_EQ(slurp(data), dataBytes) << c.args;
    }
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM VENTAS"), std::vector<std::string>{"1"});
}

namespace {

// The same database embedded and, when the suite has one, on its server.
class HostileImport : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The skip has to come before the database is made, as there is no server to make it on.
        // The test body then does not run, so it never meets the null pointer.
        if (GetParam() && test::serverAddress().empty())
            GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
        database = std::make_unique<test::TempDatabase>(
            std::initializer_list<std::string>{
                "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, "
                "NOMBRE VARCHAR(8000), NOTAS BLOB SUB_TYPE TEXT)",
                "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER)",
                "CREATE SEQUENCE G"},
            GetParam());
        // Both sales carry CODIGO 2, which UpdateThatChangesMoreThanOneRowIsAWarning relies on.
        // NOTAS starts out NULL for both customers.
        database->exec({"INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES (1, 'Ana')",
                        "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES (2, 'Luis')",
                        "INSERT INTO VENTAS VALUES (7, 2)", "INSERT INTO VENTAS VALUES (8, 2)"});
        database->connection().close();
    }

    // Each call overwrites in.vmd, while the database keeps what earlier calls did to it. The
    // options are appended as they stand, so they need a leading space, as in " --any-sql".
    test::ProcessRun import(const std::string &content, const std::string &options = "")
    {
        std::string data = database->dir().file("in.vmd").string();
        std::ofstream(data, std::ios::binary) << content;
        return runDravel("import --database " + database->name() + " " + data + " --error-log " +
                         database->dir().file("e.log").string() + options);
    }

    // Reads through the test's own connection and closes it at once, so that the next import, a
    // separate process, finds the database released.
    std::vector<std::string> column(const std::string &select)
    {
        std::vector<std::string> values = database->column(select);
        database->connection().close();
        return values;
    }

    std::unique_ptr<test::TempDatabase> database;
};

// Many statements of one shape around each hostile one: over TCP they go
// to the server in blocks, which must not carry anything else either.
std::string sales(int first, int count)
{
    // sales(100, 20) gives NUMERO 100 to 119. NUMERO is the primary key, so ranges used in one
    // file must not overlap each other or the fixture's 7 and 8.
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('" + std::to_string(i) + "','1');\r\n";
    return text;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(EmbeddedAndServer, HostileImport, testing::Bool(),
                         [](const auto &info) { return info.param ? "Server" : "Embedded"; });

TEST_P(HostileImport, NulOutsideAValueFailsTheStatementAndInsideOneIsData)
{
    using namespace std::string_literals;
    test::ProcessRun run =
        import("UPDATE CLIENTES SET NOMBRE='ALL' \0WHERE CODIGO='1';\r\n"s
               "UPDATE CLIENTES SET NOMBRE='A\0B' WHERE CODIGO='2';\r\n"s
               "UPDATE CLIENTES SET NOMBRE = 'C\0D' WHERE CODIGO = 1;\r\n"s
               "INSERT INTO VENTAS(NUMERO) VALUES ('9')\0 ;\r\n"s
               "UPDATE CLIENTES SET NOTAS=::BLOB::'E\0F' WHERE CODIGO='1';\r\n"s);
    EXPECT_EQ(run.status, 1) << run.output;
    // The messages count lines from 0. The literal is split after \xA1 because the "c" of "cter"
    // is a hexadecimal digit and would be taken into the escape.
    for (const char *line : {"(0)", "(3)"})
        EXPECT_NE(run.output.find(std::string("Error en l\xC3\xADnea ") + line +
                                  ": Car\xC3\xA1"
                                  "cter nulo fuera de un valor"),
                  std::string::npos)
            << line << "\n"
            << run.output;
    EXPECT_EQ(run.output.find("Error en l\xC3\xADnea (1)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error en l\xC3\xADnea (2)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error en l\xC3\xADnea (4)"), std::string::npos) << run.output;
    // Each value keeps its NUL where it stood; no row took another's value.
    EXPECT_EQ(column("SELECT CODIGO || ':' || OCTET_LENGTH(NOMBRE) || ':' || "
                     "POSITION(ASCII_CHAR(0) IN NOMBRE) FROM CLIENTES ORDER BY CODIGO"),
              (std::vector<std::string>{"1:3:2", "2:3:2"}));
    // E, NUL and F make three bytes; a value cut at its NUL would measure 1.
    EXPECT_EQ(column("SELECT OCTET_LENGTH(NOTAS) FROM CLIENTES WHERE CODIGO = 1"),
              std::vector<std::string>{"3"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM VENTAS"), std::vector<std::string>{"2"});
}

TEST_P(HostileImport, OnlyDataStatementsRun)
{
    // Some of these would outlive a rollback: the autonomous transactions commit on their own, and
    // a generator moved by GEN_ID stays moved. The effects are therefore looked for in the
    // database below, not just in the messages.
    const std::string refused[] = {
        "DROP TABLE VENTAS;",
        "DELETE FROM VENTAS;",
        "GRANT ALL ON CLIENTES TO PUBLIC;",
        "ALTER SEQUENCE G RESTART WITH 100;",
        "EXECUTE BLOCK AS BEGIN IN AUTONOMOUS TRANSACTION DO "
        "INSERT INTO VENTAS(NUMERO) VALUES (50); END;",
        "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT "
        "'INSERT INTO VENTAS(NUMERO) VALUES (51)' WITH AUTONOMOUS TRANSACTION; END;",
        "MERGE INTO VENTAS V USING RDB$DATABASE ON V.NUMERO = 7 WHEN MATCHED THEN DELETE;",
        "SELECT GEN_ID(G, 5) FROM RDB$DATABASE;",
        "CREATE TABLE OTRA (A INTEGER);",
    };
    // Good rows stand before the first refused statement and after each one: 100 to 119, then 200
    // to 219, 220 to 239 and so on. None of these numbers is 50 or 51, which the two blocks would
    // insert.
    std::string file = sales(100, 20);
    int next = 200;
    for (const std::string &statement : refused) {
        file += statement + "\r\n" + sales(next, 20);
        next += 20;
    }
    // The two other kinds of data statement, a merge and an update, still have to work after all
    // the refusals.
    file += "UPDATE OR INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('3','Eva') MATCHING (CODIGO);"
            "\r\nUPDATE CLIENTES SET NOMBRE='Ana M.' WHERE CODIGO='1';\r\n";
    test::ProcessRun run = import(file);
    EXPECT_EQ(run.status, 1) << run.output;
    // Counts the refusals in the output. Every refused statement must give exactly one, so a
    // message that is missing or repeated fails the test.
    size_t count = 0;
    for (size_t at = 0; (at = run.output.find("Sentencia no permitida en un fichero de datos",
                                              at)) != std::string::npos;
         ++at)
        ++count;
    EXPECT_EQ(count, std::size(refused)) << run.output;
    // The fixture's 7 and 8 survive the DROP, DELETE and MERGE, and 50 and 51 were not inserted,
    // which leaves 2.
    EXPECT_EQ(column("SELECT COUNT(*) FROM VENTAS WHERE NUMERO IN (7, 8, 50, 51)"),
              std::vector<std::string>{"2"});
    // With 9 refused statements there are 10 groups of 20 good rows, and the fixture's 2 make 202.
    // A refusal that took its neighbours' block down with it would lower the count.
    EXPECT_EQ(column("SELECT COUNT(*) FROM VENTAS"),
              std::vector<std::string>{std::to_string(2 + 20 * (std::size(refused) + 1))});
    // A step of 0 reads the generator without moving it; the restart at 100 or the step of 5 would
    // show here.
    EXPECT_EQ(column("SELECT GEN_ID(G, 0) FROM RDB$DATABASE"), std::vector<std::string>{"0"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'PUBLIC' "
                     "AND RDB$RELATION_NAME = 'CLIENTES'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'OTRA'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(column("SELECT NOMBRE FROM CLIENTES ORDER BY CODIGO"),
              (std::vector<std::string>{"Ana M.", "Luis", "Eva"}));

    // A hand-written script asked for by name runs as written.
    run = import("DELETE FROM VENTAS WHERE NUMERO = 7;\r\n", " --any-sql");
    // The same kind of statement that was refused above runs with --any-sql, and the run counts as
    // a success.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(column("SELECT COUNT(*) FROM VENTAS WHERE NUMERO = 7"),
              std::vector<std::string>{"0"});
}

TEST_P(HostileImport, TextsLongerThanAParameterCarriesAreBlobsOrFail)
{
    // Kept in 16 bits, this length would wrap to 69536 - 65536 = 4000, which NOMBRE VARCHAR(8000)
    // would accept. That is why the stored lengths are checked as well as the messages.
    const std::string longText(69536, 'x');
    test::ProcessRun run =
        import("UPDATE CLIENTES SET NOMBRE=::BLOB::'" + longText + "' WHERE CODIGO='1';\r\n" +
               "UPDATE CLIENTES SET NOTAS=::BLOB::'" + longText + "' WHERE CODIGO='2';\r\n" +
               "UPDATE CLIENTES SET NOMBRE = ::BLOB::'" + longText + "' WHERE CODIGO = 2;\r\n");
    EXPECT_EQ(run.status, 1) << run.output.substr(0, 2000);
    for (const char *line : {"(0)", "(2)"})
        EXPECT_NE(run.output.find(std::string("Error en l\xC3\xADnea ") + line +
                                  ": Texto demasiado largo para un par\xC3\xA1metro (69536 bytes"),
                  std::string::npos)
            << line << "\n"
            << run.output.substr(0, 2000);
    // Still the lengths of 'Ana' and 'Luis': a text that is too long must not be stored cut short.
    // A -1 would mean that the failed update had left NOMBRE NULL.
    EXPECT_EQ(column("SELECT COALESCE(OCTET_LENGTH(NOMBRE), -1) FROM CLIENTES ORDER BY CODIGO"),
              (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(column("SELECT OCTET_LENGTH(NOTAS) FROM CLIENTES WHERE CODIGO = 2"),
              std::vector<std::string>{"69536"});
}

TEST_P(HostileImport, UpdateThatChangesMoreThanOneRowIsAWarning)
{
    test::ProcessRun run = import("UPDATE VENTAS SET CODIGO='3' WHERE CODIGO='2';\r\n"
                                  "UPDATE VENTAS SET CODIGO='4' WHERE NUMERO='7';\r\n");
    // Both statements worked, yet the warning alone makes the status 1.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("La sentencia de la l\xC3\xADnea (0) ha modificado 2 filas"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("l\xC3\xADnea (1)"), std::string::npos) << run.output;
    // The log is written in Latin-1, where í is the single byte ED, while the console text above
    // has it in UTF-8 as C3 AD.
    EXPECT_TRUE(slurp(database->dir().file("e.log"))
                    .starts_with("Aviso en l\xEDnea (0)::\r\nUPDATE VENTAS SET CODIGO='3'"));
}

TEST_F(HostileFile, DataFileFromAPipeIsReadOnce)
{
    std::string rows;
    for (int i = 100; i < 2100; ++i)
        rows += "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('" + std::to_string(i) + "','1');\r\n";
    std::ofstream(data, std::ios::binary) << rows;
    const std::string import =
        DRAVEL_BINARY " import --database " + db() + " --error-log " + file("e.log") + " ";
    // Through a shell pipe and through a process substitution (bash's).
    test::ProcessRun run = test::runProcess("cat " + data + " | " + import + "/dev/stdin");
    // The 2000 rows from 100 to 2099 and the fixture's one make 2001. A pipe gives its bytes once,
    // so a run that read ahead to inspect the file and then opened it again would lose rows.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM VENTAS"), std::vector<std::string>{"2001"});
    database.connection().close();
    // Process substitution needs bash, and the backslashes keep spaces, semicolons and parentheses
    // from it. The sed script turns each line into UPDATE OR INSERT ... VALUES ('100','1')
    // MATCHING (NUMERO); so every row meets its own key again and the count stays at 2001.
    run = test::runProcess("bash -c \"" + import +
                           "<(sed s/INSERT/UPDATE\\ OR\\ INSERT/\\;"
                           "s/\\;/\\ MATCHING\\ \\(NUMERO\\)\\;/ " +
                           data + ")\"");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM VENTAS"), std::vector<std::string>{"2001"});
    database.connection().close();

    // What is plainly no data file is refused whole from a pipe too.
    run = test::runProcess("printf 'DELETE FROM VENTAS;\\r\\n' | " + import + "/dev/stdin");
    // Here the whole input is refused with 2. In OnlyDataStatementsRun a DELETE that follows good
    // inserts is one failed statement and the run ends with 1.
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("no es un fichero de datos"), std::string::npos) << run.output;
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM VENTAS"), std::vector<std::string>{"2001"});
}

TEST_F(HostileFile, OutputThatIsNoRegularFileIsWrittenIntoOrRefused)
{
    // A FIFO's reader gets the data file, and the FIFO stays one.
    std::string fifo = file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader starts in the background first, since opening a FIFO to write waits for one. The
    // export's status is saved because wait would replace it, and the wait itself lets cat finish
    // got.vmd before it is read.
    test::ProcessRun run = test::runProcess(
        "cat " + fifo + " > " + file("got.vmd") + " & " + DRAVEL_BINARY " export --database " +
        db() + " --template " + tpl + " --output " + fifo + "; status=$?; wait; exit $status");
    EXPECT_EQ(run.status, 0) << run.output;
    // Moving a finished temporary file over the output would have left a regular file here.
    EXPECT_TRUE(fs::is_fifo(fifo));
    // The test database is UTF8: its data file is UTF-8, after a byte-order mark.
    EXPECT_EQ(test::withoutEndMarks(slurp(file("got.vmd"))),
              "\xEF\xBB\xBF"
              "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('1','Ana');\r\n"
              "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('2','Luis');\r\n");
    // The five are the database, t.vmt, in.vmd, out.fifo and got.vmd. A file added to the fixture
    // or to this test changes the number.
    EXPECT_EQ(std::distance(fs::directory_iterator(database.dir().path()), {}), 5)
        << "no temporary file is left";

    // A socket is neither replaced nor written.
    std::string socketPath = file("out.sock");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit in sun_path with its terminator, because snprintf cuts a longer one.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    run = runDravel("export --database " + db() + " --template " + tpl + " --output " + socketPath);
    // Closing the descriptor does not remove the socket's name from the folder, so the check below
    // still tells whether the export replaced it.
    close(fd);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("no es un fichero normal"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_socket(socketPath));
}

// A FIFO that nobody reads does not keep the export: a signal ends its wait
// for a reader as it ends the rest of the run, in order (the run's own last
// incident, not the hard deadline), and the FIFO stays as it was.
TEST_F(HostileFile, SignalEndsTheWaitForAReaderOfTheOutput)
{
    std::string fifo = file("unread.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::ChildProcess run(
        {DRAVEL_BINARY, "export", "--database", db(), "--template", tpl, "--output", fifo});
    // The two rows are soon read; then the run waits for a reader.
    run.waitForOutput("never printed", std::chrono::seconds(1));
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(SIGTERM);
    // 128 plus the signal's number, as a shell reports it: 143 for SIGTERM. The 30 seconds just
    // keep a hung run from blocking the suite; the promptness is checked on the next line.
    EXPECT_EQ(run.wait(std::chrono::seconds(30)), 128 + SIGTERM) << run.output();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(1500));
    EXPECT_NE(run.output().find("Proceso cancelado"), std::string::npos) << run.output();
    // The text stops before the accented letter, so it matches whatever the encoding of the
    // output.
    EXPECT_NE(run.output().find("Fin del proceso de exportaci"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("Fichero resultante"), std::string::npos) << run.output();
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(HostileFile, ArgumentsInTheWrongPlaceAreRefusedWithoutEchoingThem)
{
    struct Case
    {
        std::string args;
        std::string message;
    };
    // Positions count every word after the verb: in the first case --database, its value, --user
    // and SYSDBA are 1 to 4, and s3cret is 5. After window, the word export is already position 1.
    const Case cases[] = {
        {"tables --database " + db() + " --user SYSDBA s3cret",
         "argumento inesperado en la posición 5 tras el verbo"},
        {"export --database " + db() + " s3cret --template " + tpl + " --output " + file("o.vmd"),
         "argumento inesperado en la posición 3 tras el verbo"},
        {"template --database " + db() + " --output " + file("t2.vmt") + " s3cret",
         "argumento inesperado en la posición 5 tras el verbo"},
        {"window export --database " + db() + " s3cret",
         "argumento inesperado en la posición 4 tras el verbo"},
        {"window s3cret", "ventana desconocida"},
        {"s3cret --database " + db(), "verbo desconocido"},
        // A template that never ends is no template.
        {"export --database " + db() + " --template /dev/zero --output " + file("o.vmd"),
         "El fichero de plantilla /dev/zero no es un fichero normal"},
    };
    for (const Case &c : cases) {
        test::ProcessRun run = runDravel(c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
        // A stray word may well be a password typed without its option, so the message gives its
        // position and not its text, even where it stands as the verb or the window.
        EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << run.output;
    }
}

TEST_F(HostileFile, ClosedOutputPipeDoesNotEndTheRunBeforeItsErrorLog)
{
    // Every statement fails: the incidents outgrow the pipe long after its
    // reader has gone.
    std::string rows = "INSERT INTO VENTAS(NUMERO) VALUES ('9');\r\n";
    for (int i = 0; i < 3000; ++i)
        rows += "INSERT INTO VENTAS(NUMERO) VALUES ('x" + std::to_string(i) + "');\r\n";
    std::ofstream(data, std::ios::binary) << rows;
    std::string log = file("e.log");
    // The old text must be gone afterwards: the new log has to begin with its own first error.
    std::ofstream(log, std::ios::binary) << "previous log";
    // head leaves after one line, and from then on writing to the pipe fails; by default SIGPIPE
    // would end the process with 141. PIPESTATUS, which is bash's, gives the status of the import
    // and not that of head.
    test::ProcessRun run = test::runProcess("bash -c '" DRAVEL_BINARY " import --database " + db() +
                                            " " + data + " --error-log " + log +
                                            " 2>&1 | head -1 >/dev/null; exit ${PIPESTATUS[0]}'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM VENTAS"), std::vector<std::string>{"2"});
    std::string written = slurp(log);
    EXPECT_TRUE(written.starts_with("Error en l\xEDnea (1): ")) << written.substr(0, 200);
    EXPECT_NE(written.find("VALUES ('x2999');"), std::string::npos);
}

TEST_F(HostileFile, ReadOnlyOutputFolderIsFoundBeforeTheExport)
{
    // Root is not held back by the folder's permissions, so the refusal could not be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    fs::path folder = database.dir().file("readonly");
    fs::create_directory(folder);
    // Read and execute still let the run find and list the folder; what it cannot do is create a
    // file there.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    test::ProcessRun run = runDravel("export --database " + db() + " --template " + tpl +
                                     " --output " + (folder / "o.vmd").string());
    // Given back before the checks, so that the folder does not stay locked whatever their
    // outcome.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("No se puede escribir en la carpeta"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Comienzo"), std::string::npos) << run.output;
}
