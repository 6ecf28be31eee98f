// What a chain of shops does every day: the head office exports the rows
// that changed, every shop's database gets them at once, and a file cut on
// its way is refused whole.
#include "support/ChildProcess.h"
#include "support/EndMarks.h"
#include "support/Process.h"
#include "support/TempDatabase.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace dravel;

namespace {

// Pastes `args` into a shell command as is, so callers pass text ready for the shell, redirections
// included. The pause of 20 ms is set for this one command only. `output` carries stderr just
// where a caller adds `2>&1`; the tests that count output lines send stderr elsewhere.
test::ProcessRun runDravel(const std::string &args)
{
    // The retry pauses of an unreachable database, short; braces keep the
    // redirections given in `args`.
    return test::runProcess("{ DRAVEL_CONNECT_PAUSE_MS=20 " + std::string(DRAVEL_BINARY) + " " +
                            args + "; }");
}

// Reads in binary so that the byte order mark and the `\r\n` line ends can be compared byte for
// byte. A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> fileLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(slurp(path));
    // Splits at `\n` only, so lines of a data file keep their `\r`. The line end that closes the
    // file adds no empty last element: 40 statements, each ended by `\r\n`, give 40 lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each search resumes one character after the last match began, so overlapping matches count too:
// "aa" is found twice in "aaa".
int64_t countOf(const std::string &text, const std::string &piece)
{
    int64_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The order matters: the cancel test takes the first two statements by position to build its slow
// schema. PRECIOS has no foreign key to ARTICULOS, so a price row goes in even where its article
// was refused.
const std::initializer_list<std::string> schema = {
    "CREATE TABLE ARTICULOS (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), "
    "PRECIO NUMERIC(9,2))",
    "CREATE TABLE PRECIOS (ID INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER, TARIFA "
    "NUMERIC(9,2))",
};

// A shop whose table refuses a price of 0.
const std::initializer_list<std::string> strictSchema = {
    "CREATE TABLE ARTICULOS (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), "
    "PRECIO NUMERIC(9,2) CHECK (PRECIO > 0))",
    "CREATE TABLE PRECIOS (ID INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER, TARIFA "
    "NUMERIC(9,2))",
};

// ARTICULOS with its slave PRECIOS, no filter.
const char *templateText =
    "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n"
    "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
    "[MasterTables]\r\n\tTableName=ARTICULOS\r\n\tAlias=\r\n\t[Fields]\r\n"
    "\t[Field_0]\r\n\tName=CODIGO\r\n\tType=3\r\n\tPrimaryKey=1\r\n"
    "\t[Field_1]\r\n\tName=NOMBRE\r\n\tType=24\r\n\tPrimaryKey=0\r\n"
    "\t[Field_2]\r\n\tName=PRECIO\r\n\tType=8\r\n\tPrimaryKey=0\r\n"
    "\t[Filter]\r\n\t[EndFilter]\r\n"
    "\t[SlaveTables]\r\n\t\tTableName=PRECIOS\r\n\t\t[Fields]\r\n\t\t[Field_0]\r\n"
    "\t\tName=ID\r\n\t\tType=3\r\n\t\tPrimaryKey=1\r\n\t\t[Field_1]\r\n\t\tName=CODIGO\r\n"
    "\t\tType=3\r\n\t\tPrimaryKey=0\r\n\t\t[Field_2]\r\n\t\tName=TARIFA\r\n"
    "\t\tType=8\r\n\t\tPrimaryKey=0\r\n\t\tEndSlaveTable=PRECIOS\r\n\t[EndSlaveTables]\r\n"
    "\tEndMasterTable=ARTICULOS\r\n[EndMasterTables]\r\n";

// No shop listens here.
const char *unreachable = "127.0.0.1/1:/tienda/que/no/responde.fdb";

// The head office and its files, built anew for each test. `source` stays closed except while a
// test changes its rows, because dravel runs in another process and the embedded engine refuses a
// file that is held open here.
class ShopSync : public testing::Test
{
protected:
    ShopSync() : source(schema)
    {
        std::vector<std::string> rows;
        for (int i = 1; i <= 20; ++i) {
            // Row i costs i.25, so each article has a price that no other has: article 5 costs
            // 5.25, which the test of the changed file looks up by its text.
            rows.push_back("INSERT INTO ARTICULOS VALUES (" + std::to_string(i) + ", 'art" +
                           std::to_string(i) + "', " + std::to_string(i) + ".25)");
            rows.push_back("INSERT INTO PRECIOS VALUES (" + std::to_string(i) + ", " +
                           std::to_string(i) + ", " + std::to_string(i * 2) + ".5)");
        }
        source.exec(rows);
        source.connection().close();
        tpl = file("t.vmt");
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the template before dravel reads it.
        std::ofstream(tpl, std::ios::binary) << templateText;
        // Only the path is set. No state file exists yet, so the first export of a test takes all
        // rows and creates it.
        state = file("estado");
    }

    std::string file(const std::string &name) const { return source.dir().file(name).string(); }

    // Calls depend on each other through `state`: the first one exports all the rows, a later one
    // on the same database only those changed since. The database must be closed here first,
    // unless a server holds it.
    test::ProcessRun exportChanges(const std::string &database, const std::string &output)
    {
        return runDravel("export --database " + database + " --template " + tpl + " --output " +
                         output + " --changes-since " + state + " 2>&1");
    }

    // The file name is fixed, so a new list replaces the one before. The comment, the blank line
    // and the indentation are there for the reader of the list to skip: the first name stands on
    // the third line of the file, yet its database is reported as [1]. The stream closes on
    // return, before the caller can use the path.
    std::string writeList(const std::vector<std::string> &names)
    {
        std::string list = file("tiendas.txt");
        std::ofstream out(list, std::ios::binary);
        out << "# las tiendas\n\n";
        for (const std::string &name : names)
            out << "  " << name << "\n";
        return list;
    }

    // Compares the tables of the template between `source` and the other database; status 0 means
    // that they agree. Both must be closed if they are embedded.
    test::ProcessRun verify(const std::string &other)
    {
        return runDravel("verify --database " + source.name() + " --database " + other +
                         " --template " + tpl + " 2>&1");
    }

    test::TempDatabase source;
    std::string tpl;
    std::string state;
};

} // namespace

TEST_F(ShopSync, ChangedRowsReachEveryShopThatCanBeReached)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase embeddedShop(schema);
    test::TempDatabase serverShop(schema, true);
    embeddedShop.connection().close();
    serverShop.connection().close();
    // The place in the list gives the number in the reports and in the log names. The unreachable
    // shop stands in the middle, to show that the one after it still gets its rows.
    const std::string list = writeList({embeddedShop.name(), unreachable, serverShop.name()});

    // The first run: every row, as merges, and the state.
    const std::string full = file("completo.vmd");
    test::ProcessRun run = exportChanges(source.name(), full);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Primera exportaci\xC3\xB3n por cambios"), std::string::npos)
        << run.output;
    ASSERT_EQ(fileLines(full).size(), 40u);
    EXPECT_EQ(countOf(slurp(full), "UPDATE OR INSERT INTO "), 40);
    EXPECT_TRUE(std::filesystem::exists(state));

    // With stderr discarded, the output is just the report: one line for each of the three
    // databases and the summary, the 4 lines asserted below.
    run = runDravel("import " + full + " --databases " + list + " --parallel 3 --error-log " +
                    file("error.log") + " 2>/dev/null");
    // One shop out of reach is enough for status 2, although the other two have committed. A run
    // that reaches all its shops but has failed statements ends with 1, as the next test shows.
    EXPECT_EQ(run.status, 2) << run.output;
    std::vector<std::string> lines;
    std::istringstream out(run.output);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    // One line per database as it finishes, in whatever order they finish.
    std::sort(lines.begin(), lines.begin() + 3);
    // Each database has its own log, its number put before the extension: `error.log` becomes
    // `error.1.log`.
    EXPECT_EQ(lines[0], "[1] " + embeddedShop.name() +
                            ": confirmada: 40 sentencias (registro de "
                            "errores " +
                            file("error.1.log") + ")");
    EXPECT_TRUE(lines[1].starts_with("[2] " + std::string(unreachable) +
                                     ": no alcanzada, no se ha podido conectar tras 4 intentos"))
        << lines[1];
    EXPECT_EQ(lines[2], "[3] " + serverShop.name() +
                            ": confirmada: 40 sentencias (registro de "
                            "errores " +
                            file("error.3.log") + ")");
    EXPECT_EQ(lines[3], "Resumen: 3 bases de datos: 2 confirmadas, 0 confirmadas con sentencias "
                        "fallidas, 1 no alcanzadas, 0 no confirmadas, 0 canceladas");

    // Five rows change at the head office: two prices, a new article, a
    // slave row changed and one added.
    source.connection().open();
    // Four statements, five rows: the first UPDATE touches articles 3 and 4.
    source.exec({"UPDATE ARTICULOS SET PRECIO = 99.99 WHERE CODIGO IN (3, 4)",
                 "INSERT INTO ARTICULOS VALUES (21, 'nuevo', 7.5)",
                 "UPDATE PRECIOS SET TARIFA = 1.01 WHERE ID = 9",
                 "INSERT INTO PRECIOS VALUES (21, 21, 8.75)"});
    source.connection().close();
    const std::string changes = file("cambios.vmd");
    run = exportChanges(source.name(), changes);
    ASSERT_EQ(run.status, 0) << run.output;
    // The end marks depend on the content, so they are taken out and the rest is compared whole.
    // Changed and new rows are written alike, as merges on the primary key, so a shop needs no
    // telling which is which. The articles come before their slave rows, and 7.5 is written
    // without a padding zero.
    EXPECT_EQ(test::withoutEndMarks(slurp(changes)),
              "\xEF\xBB\xBF"
              "UPDATE OR INSERT INTO ARTICULOS(CODIGO,NOMBRE,PRECIO) VALUES ('3','art3','99.99') "
              "MATCHING (CODIGO);\r\n"
              "UPDATE OR INSERT INTO ARTICULOS(CODIGO,NOMBRE,PRECIO) VALUES ('4','art4','99.99') "
              "MATCHING (CODIGO);\r\n"
              "UPDATE OR INSERT INTO ARTICULOS(CODIGO,NOMBRE,PRECIO) VALUES ('21','nuevo','7.5') "
              "MATCHING (CODIGO);\r\n"
              "UPDATE OR INSERT INTO PRECIOS(ID,CODIGO,TARIFA) VALUES ('9','9','1.01') MATCHING "
              "(ID);\r\n"
              "UPDATE OR INSERT INTO PRECIOS(ID,CODIGO,TARIFA) VALUES ('21','21','8.75') "
              "MATCHING (ID);\r\n");

    run = runDravel("import " + changes + " --databases " + list + " --error-log " +
                    file("error.log") + " 2>/dev/null");
    EXPECT_EQ(run.status, 2) << run.output;
    // The colon right after "confirmada" matters: a shop that committed with failed statements
    // reads "confirmada con sentencias fallidas" and would not be counted.
    EXPECT_EQ(countOf(run.output, ": confirmada: 5 sentencias"), 2) << run.output;
    EXPECT_EQ(countOf(run.output, ": no alcanzada"), 1) << run.output;

    for (const std::string &shop : {embeddedShop.name(), serverShop.name()}) {
        run = verify(shop);
        EXPECT_EQ(run.status, 0) << shop << "\n" << run.output;
    }
}

TEST_F(ShopSync, ARowAShopRefusesIsItsOwnAndTheOthersCommit)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase strictShop(strictSchema);
    test::TempDatabase serverShop(schema, true);
    strictShop.connection().close();
    serverShop.connection().close();
    source.connection().open();
    // Done before the first export, so the file still holds all 40 rows. Only the strict shop's
    // CHECK refuses the 0, which makes 1 failed statement there and none in the other.
    source.exec("UPDATE ARTICULOS SET PRECIO = 0 WHERE CODIGO = 7");
    source.connection().close();
    const std::string data = file("d.vmd");
    ASSERT_EQ(exportChanges(source.name(), data).status, 0);

    test::ProcessRun run = runDravel(
        "import " + data + " --databases " + writeList({strictShop.name(), serverShop.name()}) +
        " --error-log " + file("registro.txt") + " 2>" + file("stderr"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("[1] " + strictShop.name() +
                              ": confirmada con sentencias fallidas: 40 sentencias, 1 fallidas"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("[2] " + serverShop.name() + ": confirmada: 40 sentencias"),
              std::string::npos)
        << run.output;
    // Each database's problems are in its own log, and on the terminal
    // named by its number.
    EXPECT_NE(slurp(file("registro.1.txt")).find("VALUES ('7','art7','0')"), std::string::npos);
    EXPECT_EQ(slurp(file("registro.2.txt")), "");
    // Article 7 is the seventh statement of the file, so the number in parentheses counts from 0.
    EXPECT_NE(slurp(file("stderr")).find("[1] Error en l\xC3\xADnea (6): "), std::string::npos)
        << slurp(file("stderr"));
    // Only the server shop can match the head office; the strict one lacks article 7.
    EXPECT_EQ(verify(serverShop.name()).status, 0);
}

TEST_F(ShopSync, AFileCutOrChangedIsRefusedWhole)
{
    const std::string data = file("d.vmd");
    ASSERT_EQ(exportChanges(source.name(), data).status, 0);
    const std::string whole = slurp(data);
    test::TempDatabase shop(schema);
    shop.connection().close();

    // Cut at a statement boundary, after a line in the middle; then changed
    // after it was written (one price), then with bytes after its end.
    std::string cut = whole.substr(0, whole.find("\r\n", whole.size() / 2) + 2);
    // Each statement ends with one `\r\n` and the cut falls just after one, so the count of line
    // ends is the number of statements the message must give.
    const std::string kept = std::to_string(countOf(cut, "\r\n"));
    std::string changed = whole;
    // The quotes keep '15.25' from matching, and the new price is as long as the old one. Length
    // and number of statements stay the same, so only the checksum can tell.
    changed.replace(changed.find("'5.25'"), 6, "'5.26'");
    struct Case
    {
        std::string content;
        // Some literals are split after an escape because a hexadecimal escape takes in all the
        // hex digits that follow: in "deb\xC3\xAD" the next letter, an "a", would become part of
        // it.
        std::string says;
    } cases[] = {
        {cut, "El fichero de datos est\xC3\xA1 cortado: deb\xC3\xAD"
              "a tener 40 sentencias y se "
              "acaba tras " +
                  kept + ": no se importa nada"},
        {changed, "El fichero de datos ha cambiado despu\xC3\xA9s de escribirse (su suma SHA-256 "
                  "no coincide): no se importa nada"},
        {whole + "INSERT INTO ARTICULOS(CODIGO) VALUES ('77');\r\n",
         "El fichero de datos tiene 1 sentencias despu\xC3\xA9s de su marca de final: no se "
         "importa nada"},
    };
    // Each bad file goes through both ways in, `--database` and `--databases`, which must refuse
    // it with the same words and status.
    for (const Case &c : cases) {
        std::ofstream(file("roto.vmd"), std::ios::binary) << c.content;
        test::ProcessRun run =
            runDravel("import --database " + shop.name() + " " + file("roto.vmd") + " 2>&1");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        run = runDravel("import " + file("roto.vmd") + " --databases " + writeList({shop.name()}) +
                        " 2>&1");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    shop.connection().open();
    // The cut file starts with good statements, so a count of 0 shows that the check comes before
    // any row is kept.
    EXPECT_EQ(shop.column("SELECT COUNT(*) FROM ARTICULOS"), std::vector<std::string>{"0"});
    shop.connection().close();

    // Without its marks the same file is one of before: it runs, and says
    // that its length could not be checked.
    std::ofstream(file("viejo.vmd"), std::ios::binary) << test::withoutEndMarks(whole);
    test::ProcessRun run =
        runDravel("import --database " + shop.name() + " " + file("viejo.vmd") + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("No se ha podido comprobar la longitud del fichero: no lleva "
                              "marca de final"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(verify(shop.name()).status, 0);
}

TEST_F(ShopSync, StateMovesOnlyAfterACleanExportOfTheSameDatabase)
{
    const std::string data = file("d.vmd");
    ASSERT_EQ(exportChanges(source.name(), data).status, 0);
    const std::string first = slurp(state);

    // Nothing changed: no file, and the state stays.
    test::ProcessRun run = exportChanges(source.name(), file("nada.vmd"));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_FALSE(std::filesystem::exists(file("nada.vmd")));
    // Must be compared here, before the export of the other database below runs with the same
    // state file.
    EXPECT_EQ(slurp(state), first);

    // Another database (a restore has another creation date too): every
    // row, said as a problem.
    test::TempDatabase other(schema);
    other.exec("INSERT INTO ARTICULOS VALUES (1, 'otro', 1)");
    other.connection().close();
    run = exportChanges(other.name(), file("otra.vmd"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Se exportan todas las filas: la base de datos no es la del estado"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(fileLines(file("otra.vmd")).size(), 1u);

    // A state that is not one is never used nor written over.
    std::ofstream(file("ajeno"), std::ios::binary) << "mis notas\n";
    // Spelled out because `exportChanges` takes its state from the fixture, and this run needs the
    // foreign file.
    run = runDravel("export --database " + source.name() + " --template " + tpl + " --output " +
                    file("x.vmd") + " --changes-since " + file("ajeno") + " 2>&1");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(slurp(file("ajeno")), "mis notas\n");
    EXPECT_FALSE(std::filesystem::exists(file("x.vmd")));

    // --update would make a shop that lacks a row miss it.
    run = runDravel("export --database " + source.name() + " --template " + tpl + " --output " +
                    file("x.vmd") + " --changes-since " + state + " --update ARTICULOS 2>&1");
    EXPECT_EQ(run.status, 2) << run.output;
}

// A transaction that was running when an export began commits after it,
// with a number below the export's: the next export still takes its rows.
TEST_F(ShopSync, RowsOfATransactionRunningDuringTheExportComeInTheNext)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    // On the server because this process keeps the database open, with a transaction running,
    // while dravel exports it; an embedded file would be refused.
    test::TempDatabase head(schema, true);
    head.exec("INSERT INTO ARTICULOS VALUES (1, 'uno', 1)");
    ASSERT_EQ(exportChanges(head.name(), file("1.vmd")).status, 0);

    db::Transaction late(head.connection());
    db::Statement statement(late);
    statement.setSql("INSERT INTO ARTICULOS VALUES (2, 'tarde', 2)");
    statement.execute();
    head.exec("INSERT INTO ARTICULOS VALUES (3, 'pronto', 3)");
    test::ProcessRun run = exportChanges(head.name(), file("2.vmd"));
    ASSERT_EQ(run.status, 0) << run.output;
    // Just article 3: article 2 is inserted but not committed, so the export cannot see it.
    EXPECT_EQ(countOf(slurp(file("2.vmd")), "UPDATE OR INSERT"), 1);
    late.commit();

    run = exportChanges(head.name(), file("3.vmd"));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string third = slurp(file("3.vmd"));
    // Asks only that article 2 is there, not that it comes alone.
    EXPECT_NE(third.find("VALUES ('2','tarde','2')"), std::string::npos) << third;
}

TEST_F(ShopSync, ASignalCancelsEveryShopAndCommitsNothing)
{
    // Shops whose rows go in slowly (a busy loop per row), so that the runs
    // are still at work when the signal comes, and one that cannot be
    // reached, waiting for its next try.
    const std::initializer_list<std::string> slowSchema = {
        *schema.begin(), *(schema.begin() + 1),
        "CREATE TRIGGER LENTO FOR ARTICULOS BEFORE INSERT AS DECLARE J INTEGER; "
        "BEGIN J = 0; WHILE (J < 3000000) DO J = J + 1; END"};
    const std::string data = file("d.vmd");
    ASSERT_EQ(exportChanges(source.name(), data).status, 0);
    test::TempDatabase first(slowSchema);
    test::TempDatabase second(slowSchema);
    first.connection().close();
    second.connection().close();
    const std::string list = writeList({first.name(), second.name(), unreachable});

    using namespace std::chrono_literals;
    // The pause of 60 s is longer than the 30 s allowed for the end below, so the run passes only
    // if the signal also cuts short the wait for the unreachable shop.
    test::ChildProcess run({DRAVEL_BINARY, "import", data, "--databases", list, "--error-log",
                            file("error.log")},
                           {{"DRAVEL_CONNECT_PAUSE_MS", "60000"}});
    std::this_thread::sleep_for(1500ms);
    run.signal(SIGINT);
    // 128 plus the signal number is the shell's convention for a program ended by a signal: 130
    // for SIGINT.
    EXPECT_EQ(run.wait(30s), 128 + SIGINT) << run.output();
    // The unreachable shop counts as cancelled too, not as out of reach, since its tries were not
    // used up.
    EXPECT_EQ(countOf(run.output(), ": cancelada, no se ha importado nada"), 3) << run.output();
    EXPECT_NE(run.output().find("0 confirmadas, 0 confirmadas con sentencias fallidas, 0 no "
                                "alcanzadas, 0 no confirmadas, 3 canceladas"),
              std::string::npos)
        << run.output();
    for (test::TempDatabase *shop : {&first, &second}) {
        shop->connection().open();
        EXPECT_EQ(shop->column("SELECT COUNT(*) FROM ARTICULOS"), std::vector<std::string>{"0"});
        shop->connection().close();
    }
    EXPECT_FALSE(std::filesystem::exists(file("error.1.log")));
}
