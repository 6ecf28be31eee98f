/*
 * Runs the built dravel program as a separate process and checks its exit status, its printed text
 * and the files it writes. Status 0 means done, 1 that statements failed or changed nothing or
 * that compared tables differ, and 2 that the request was refused or found no rows. A test fills a
 * database, closes its own connection, runs the command and only then queries the result; the two
 * tests that need a server may keep theirs open. Most tests share a fixture with one small
 * database and a template for it, and change the template's text where they need another.
 */
#include "support/EndMarks.h"
#include "support/Process.h"
#include "support/TempDatabase.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace dravel;

namespace {

using CommandRun = test::ProcessRun;

// The arguments are appended as one string after a single blank, so callers put the blanks between
// options themselves.
CommandRun runDravel(const std::string &args)
{
    return test::runProcess(std::string(DRAVEL_BINARY) + " " + args);
}

// VENTAS.CODIGO has no foreign key and may be null, so a sale can name a customer that does not
// exist. The template below leaves ALTA out, which is why the exported statements name only CODIGO
// and NOMBRE.
const std::initializer_list<std::string> schema = {
    "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), "
    "ALTA DATE)",
    "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER)",
};

// One master with one slave and a filter on CODIGO.
const char *templateText =
    "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n"
    "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
    "[MasterTables]\r\n\tTableName=CLIENTES\r\n\tAlias=\r\n\t[Fields]\r\n"
    "\t[Field_0]\r\n\tName=CODIGO\r\n\tType=3\r\n\tPrimaryKey=1\r\n"
    "\t[Field_1]\r\n\tName=NOMBRE\r\n\tType=24\r\n\tPrimaryKey=0\r\n"
    "\t[Filter]\r\n\t[Field_0]\r\n\tName=CODIGO\r\n\tType=3\r\n\tPrimaryKey=1\r\n"
    "\tAlias=\r\n\tMin=1\r\n\tMax=9\r\n\t[EndFilter]\r\n"
    "\t[SlaveTables]\r\n\t\tTableName=VENTAS\r\n\t\t[Fields]\r\n\t\t[Field_0]\r\n"
    "\t\tName=NUMERO\r\n\t\tType=3\r\n\t\tPrimaryKey=1\r\n\t\t[Field_1]\r\n\t\tName=CODIGO\r\n"
    "\t\tType=3\r\n\t\tPrimaryKey=0\r\n\t\tEndSlaveTable=VENTAS\r\n\t[EndSlaveTables]\r\n"
    "\tEndMasterTable=CLIENTES\r\n[EndMasterTables]\r\n";

// Google Test builds a new fixture for each test, so what one test does to the database, the
// template or the data file does not reach another.
class Command : public testing::Test
{
protected:
    Command() : database(schema)
    {
        // The template's range 1..9 takes in both customers. The only sale belongs to customer 5,
        // so a filter 5..5 drops Ana and still carries a sale.
        database.exec({"INSERT INTO CLIENTES VALUES (1, 'Ana', NULL)",
                       "INSERT INTO CLIENTES VALUES (5, 'Luis', NULL)",
                       "INSERT INTO VENTAS VALUES (7, 5)"});
        tpl = database.dir().file("t.vmt").string();
        // Binary mode keeps the template's \r\n as written. The unnamed stream is destroyed at the
        // end of the statement, which closes the file before a command reads it.
        std::ofstream(tpl, std::ios::binary) << templateText;
        out = database.dir().file("out.vmd").string();
        // The embedded engine lets one process at a time open a database.
        database.connection().close();
    }

    test::TempDatabase database;
    std::string tpl;
    // Only a path at this point: the file appears when a test exports to it or writes it.
    std::string out;
};

} // namespace

// Both outputs are compared whole, so order and separators count too. A field's line is its name,
// a tab and its type code, here 3 for INTEGER, 24 for VARCHAR and 9 for DATE, with a further tab
// and PK for a key column.
TEST_F(Command, ListsTablesAndFields)
{
    EXPECT_EQ(runDravel("tables --database " + database.name()).output, "CLIENTES\nVENTAS\n");
    EXPECT_EQ(runDravel("fields --database " + database.name() + " CLIENTES").output,
              "CODIGO\t3\tPK\nNOMBRE\t24\nALTA\t9\n");
}

// Follows one customer and his sale from the source database through the data file into an empty
// one, then provokes the two outcomes that give status 1: statements that fail and a statement
// that finds no row.
TEST_F(Command, ExportsWithFiltersAndImports)
{
    // The option replaces the template's range 1..9 for this run, so customer 1 stays out, and so
    // would any sale of his.
    CommandRun run = runDravel("export --database " + database.name() + " --template " + tpl + " --output "
                     + out + " --filter CLIENTES.CODIGO=5..5");
    EXPECT_EQ(run.status, 0) << run.output;
    // Read in binary, so that the byte-order mark and each \r\n are compared exactly as written.
    std::ifstream in(out, std::ios::binary);
    std::string content = test::withoutEndMarks({std::istreambuf_iterator<char>(in), {}});
    // A UTF8 database: a UTF-8 file, with its byte-order mark.
    EXPECT_EQ(content, "\xEF\xBB\xBF"
                       "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('5','Luis');\r\n"
                       "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('7','5');\r\n");

    test::TempDatabase target(schema);
    target.connection().close();
    std::string log = target.dir().file("error.log").string();
    run = runDravel("import --database " + target.name() + " " + out + " --error-log " + log);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(target.column("SELECT NOMBRE FROM CLIENTES"), std::vector<std::string>{"Luis"});
    // The query above used the test's own connection, which has to be closed again before the next
    // process opens the database.
    target.connection().close();
    // Importing the same rows again fails on the keys: status 1, both logged.
    run = runDravel("import --database " + target.name() + " " + out + " --error-log " + log);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Error en línea (1)"), std::string::npos) << run.output;

    // An UPDATE whose row this database lacks changes nothing: status 1 too.
    std::ofstream(out, std::ios::binary) << "UPDATE CLIENTES SET NOMBRE='y' WHERE CODIGO='99';\r\n";
    run = runDravel("import --database " + target.name() + " " + out + " --error-log " + log);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("La sentencia de la línea (0) no ha modificado ninguna fila"),
              std::string::npos)
        << run.output;
}

// The file system's names are UTF-8; the messages carry them as they are.
TEST_F(Command, FileNamesWithAccentsReachTheMessagesIntact)
{
    // The escapes are the UTF-8 bytes of ñ and é. A hex escape takes in every hex digit that
    // follows it; here an o and an x come next, which are none, so each escape ends where it
    // should.
    std::filesystem::path folder = database.dir().file("A\xC3\xB1o_\xC3\xA9xito");
    std::filesystem::create_directory(folder);
    std::string file = (folder / "copia.vmd").string();
    CommandRun run = runDravel("export --database " + database.name() + " --template " + tpl +
                               " --output " + file);
    EXPECT_EQ(run.status, 0) << run.output;
    // The path is looked for together with the line's end, so a name that was cut, converted or
    // followed by something else would not match.
    EXPECT_NE(run.output.find("Fichero resultante " + file + "\n"), std::string::npos)
        << run.output;

    // The import has to open the same accented path and repeat it in its own message, so both
    // directions are covered.
    test::TempDatabase target(schema);
    target.connection().close();
    run = runDravel("import --database " + target.name() + " " + file + " --error-log " +
                    (folder / "e.log").string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Cargado fichero " + file + "\n"), std::string::npos) << run.output;
}

// A merged master takes its slaves along: only CLIENTES is named, yet the sales are written as
// UPDATE OR INSERT too.
TEST_F(Command, MergeBringsRowsUpToDateWhetherTheyExistOrNot)
{
    CommandRun run = runDravel("export --database " + database.name() + " --template " + tpl +
                               " --output " + out + " --merge CLIENTES");
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream in(out, std::ios::binary);
    std::string content = test::withoutEndMarks({std::istreambuf_iterator<char>(in), {}});
    // MATCHING names each table's own primary key: CODIGO for the customers, but NUMERO for the
    // sales, where CODIGO is an ordinary column.
    EXPECT_EQ(
        content,
        "\xEF\xBB\xBF"
        "UPDATE OR INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('1','Ana') MATCHING (CODIGO);\r\n"
        "UPDATE OR INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('5','Luis') MATCHING (CODIGO);\r\n"
        "UPDATE OR INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('7','5') MATCHING (NUMERO);\r\n");

    test::TempDatabase target(schema);
    // The target has customer 5 under an old name and lacks customer 1, so one import must both
    // update a row and insert one. Plain INSERTs would fail on the key of 5.
    target.exec("INSERT INTO CLIENTES VALUES (5, 'Viejo', NULL)");
    target.connection().close();
    std::string log = target.dir().file("error.log").string();
    run = runDravel("import --database " + target.name() + " " + out + " --error-log " + log);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(target.column("SELECT NOMBRE FROM CLIENTES ORDER BY CODIGO"),
              (std::vector<std::string>{"Ana", "Luis"}));
    // The sale was missing from the target, so its statement took the insert path.
    EXPECT_EQ(target.column("SELECT NUMERO FROM VENTAS"), std::vector<std::string>{"7"});
    target.connection().close();

    // One table cannot be written in two ways, so naming it in both options is refused with status
    // 2.
    run = runDravel("export --database " + database.name() + " --template " + tpl + " --output " +
                    out + " --merge CLIENTES --update CLIENTES");
    EXPECT_EQ(run.status, 2) << run.output;
}

// A master can be named by its table name or its alias, and a filter field by its name, in any
// letter case; the options of one command may mix these forms.
TEST_F(Command, NamesMastersAndFilterFieldsByAliasWithoutCase)
{
    std::string text = templateText;
    // The search text goes on to [Fields] because the filter field has an empty Alias line of its
    // own, followed by Min. The 9 characters replaced are the tab, "Alias=" and \r\n; the [Fields]
    // line stays.
    text.replace(text.find("\tAlias=\r\n\t[Fields]"), 9, "\tAlias=Clientes\r\n");
    std::ofstream(tpl, std::ios::binary) << text;
    // The trailing underscore is needed because export is a C++ keyword.
    const std::string export_ =
        "export --database " + database.name() + " --template " + tpl + " --output " + out;
    for (const char *args :
         {" --select clientes --filter CLIENTES.codigo=5..5",
          " --select Clientes --filter clientes.CODIGO=5..5 --update CLIENTES"}) {
        CommandRun run = runDravel(export_ + args);
        EXPECT_EQ(run.status, 0) << args << "\n" << run.output;
        std::ifstream in(out, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        // Only the quoted values are looked for, so the same two checks serve both cases, although
        // the second also passes --update. Luis without Ana shows that the filter was applied to
        // the right master and field.
        EXPECT_NE(content.find("'Luis'"), std::string::npos) << args;
        EXPECT_EQ(content.find("'Ana'"), std::string::npos) << args;
    }
    CommandRun run = runDravel(export_ + " --select NADA");
    EXPECT_EQ(run.status, 2);
    // The message lists the masters the template does have, each with its alias in brackets, so
    // both usable names can be read from it.
    EXPECT_NE(run.output.find("no tiene la tabla maestra NADA; sus tablas maestras: CLIENTES "
                              "(Clientes)"),
              std::string::npos)
        << run.output;
    // NOMBRE is a field of the table but not of the template's [Filter] section, so it cannot be
    // filtered on. The message repeats the name in the letter case it was typed in.
    run = runDravel(export_ + " --filter clientes.nombre=a..b");
    EXPECT_NE(run.output.find("no tiene el campo de filtro nombre; sus campos de filtro: CODIGO"),
              std::string::npos)
        << run.output;
}

// An import takes only data files unless --any-sql is given, and a refusal comes before anything
// is run or logged.
TEST_F(Command, ImportRefusesWhatIsNotADataFileUnlessAskedTo)
{
    std::string log = database.dir().file("error.log").string();
    // The log starts with text from a supposed earlier run, so that the comparison below can tell
    // an untouched log from one that was emptied or added to.
    std::ofstream(log, std::ios::binary) << "previous run\r\n";
    std::string script = database.dir().file("script.sql").string();
    std::ofstream(script, std::ios::binary) << "DELETE FROM VENTAS;\r\n";
    const std::string import = "import --database " + database.name() + " --error-log " + log + " ";
    // One file is no SQL at all and the other is valid SQL that no export wrote; both must be
    // refused with the same message.
    for (const std::string &file : {std::string(DRAVEL_SOURCE "/README.md"), script}) {
        CommandRun run = runDravel(import + file);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("El fichero " + file + " no es un fichero de datos"),
                  std::string::npos)
            << run.output;
        // This is the start of the message for a failed statement. Its absence shows that the file
        // was refused as a whole and not tried line by line.
        EXPECT_EQ(run.output.find("Error en l"), std::string::npos) << run.output;
    }
    std::ifstream in(log, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "previous run\r\n");

    CommandRun run = runDravel(import + "--any-sql " + script);
    EXPECT_EQ(run.status, 0) << run.output;
    // The fixture put one sale in, so a count of 0 shows that the script really ran once it was
    // allowed.
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM VENTAS"), std::vector<std::string>{"0"});
}

// Each case is one command line that must end with status 2 and a message naming its own cause.
// The status alone would not do, as it is the same for all of them.
TEST_F(Command, ReportsBadInputWithStatusTwo)
{
    struct Case
    {
        std::string args;
        // A part of the expected output; the rest of what is printed is left open.
        std::string message;
    };
    const std::string db = " --database " + database.name();
    // Three lines long, so the CreationDate that follows is the template's fourth line. The
    // message says "línea 4": template lines are counted from 1, unlike the statements of a data
    // file.
    std::string header = "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n";
    std::string badDate = database.dir().file("bad.vmt").string();
    std::ofstream(badDate, std::ios::binary) << header << "CreationDate=ayer\r\n";
    std::string noMasters = database.dir().file("none.vmt").string();
    // The dates are valid and the section is properly closed, so the template reads without error
    // and is refused only for having no masters.
    std::ofstream(noMasters, std::ios::binary)
        << header << "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
        << "[MasterTables]\r\n[EndMasterTables]\r\n";
    // The ranges fail for different reasons: a..b is no number for an INTEGER field, 9..9 is valid
    // but matches no customer, and 5..1 is reversed.
    const Case cases[] = {
        {"export" + db + " --template /nonexistent.vmt --output " + out, "no existe"},
        {"export" + db + " --template " + tpl + " --output " + out +
             " --filter CLIENTES.CODIGO=a..b",
         "valor no válido para el filtro"},
        {"export" + db + " --template " + tpl + " --output " + out + " --filter X.CODIGO=1..2",
         "no tiene la tabla maestra X"},
        {"export" + db + " --template " + tpl + " --output " + out +
             " --filter CLIENTES.CODIGO=9..9",
         "No ha habido resultados!"},
        {"tables --database " + database.dir().file("missing.fdb").string(), "missing.fdb"},
        {"fields" + db + " NO_EXISTE", "Tabla desconocida: NO_EXISTE"},
        {"import" + db, "indique un fichero"},
        {"verify" + db + " --template " + tpl, "indique dos bases de datos"},
        {"import" + db + " " + database.dir().file("none.vmd").string(), "none.vmd"},
        {"export" + db + " --template " + tpl + " --output " + out +
             " --filter CLIENTES.CODIGO=5..1",
         "el filtro CODIGO de CLIENTES va de 5 a 1: el mínimo está por encima del máximo"},
        {"export" + db + " --template " + tpl + " --output " + out +
             " --merge CLIENTES --update "
             "CLIENTES",
         "no puede ir en --update y en --merge"},
        {"export" + db + " --template " + DRAVEL_SOURCE "/README.md --output " + out,
         "no es una plantilla: falta la clave Name"},
        {"export" + db + " --template " + badDate + " --output " + out,
         "no es una plantilla: línea 4: CreationDate=ayer no es una fecha y hora válida"},
        {"export" + db + " --template " + noMasters + " --output " + out,
         "La plantilla " + noMasters + " no tiene tablas maestras"},
        {"export" + db + " --template " + tpl + " --output " +
             database.dir().file("no/x.vmd").string(),
         "La carpeta " + database.dir().file("no").string() + " no existe"},
        {"import " + out, "falta la base de datos"},
        {"nonsense", "verbo desconocido"},
        {"tables --password x", "opción desconocida: --password"},
        {"import" + db + " --password=SECRETO x.vmd", "opción desconocida: --password"},
    };
    for (const Case &c : cases) {
        CommandRun run = runDravel(c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
        // An unknown option is named in the message, but the value attached to it must not be
        // printed. Only the last case passes this word; checking after each one costs nothing.
        EXPECT_EQ(run.output.find("SECRETO"), std::string::npos) << run.output;
    }
}

TEST_F(Command, LockedRowIsReportedAndTheRunGoesOn)
{
    // Another connection holds the row: the statement waits for nobody and
    // fails. Two processes share a database only through a server.
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase target(schema, true);
    target.exec("INSERT INTO CLIENTES VALUES (5, 'x', NULL)");
    std::string file = target.dir().file("u.vmd").string();
    std::ofstream(file, std::ios::binary)
        << "UPDATE CLIENTES SET NOMBRE='y' WHERE CODIGO='5';\r\n";
    // The transaction must outlive the command: its uncommitted UPDATE is what keeps the row
    // locked. It is declared before the statement that uses it, and so is destroyed after it.
    db::Transaction holder(target.connection());
    db::Statement lock(holder);
    lock.setSql("UPDATE CLIENTES SET NOMBRE='z' WHERE CODIGO=5");
    // Executed and deliberately not committed. A commit here would release the row, and the import
    // would then succeed.
    lock.execute();
    CommandRun run = runDravel("import --database " + target.name() + " " + file + " --error-log "
                     + target.dir().file("e.log").string());
    EXPECT_EQ(run.status, 1) << run.output;
    // These words come from the Firebird engine's own error text, so the row failed because of the
    // lock and not for another reason.
    EXPECT_NE(run.output.find("update conflicts"), std::string::npos) << run.output;
}

// Compression may change only how the data travels. The same export is run without and with it and
// the files are compared, then a compressed import loads the result.
TEST_F(Command, CompressedTransfersOverTheServerCarryTheSameRows)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase source(schema, true);
    source.exec({"INSERT INTO CLIENTES VALUES (1, 'Ana', NULL)",
                 "INSERT INTO CLIENTES VALUES (5, 'O''Brien', NULL)",
                 "INSERT INTO VENTAS VALUES (7, 5)"});
    // Indexed by the loop's bool: 0 holds the plain export and 1 the compressed one.
    std::string files[2];
    for (bool compress : {false, true}) {
        std::string file = source.dir().file(compress ? "z.vmd" : "plain.vmd").string();
        CommandRun run = runDravel("export --database " + source.name() + " --template " + tpl +
                                   " --output " + file + (compress ? " --compress" : ""));
        EXPECT_EQ(run.status, 0) << run.output;
        // If the connection had stayed uncompressed the two files would be equal as well, so the
        // notice saying so must not appear.
        EXPECT_EQ(run.output.find("no va comprimida"), std::string::npos) << run.output;
        std::ifstream in(file, std::ios::binary);
        files[compress] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The complete files are compared, end marks included, as both come from the same rows of the
    // same database.
    EXPECT_EQ(files[1], files[0]);
    // The quote in the name has to stay doubled, as SQL writes it inside a text; a single one
    // would end the value early.
    EXPECT_NE(files[1].find("'O''Brien'"), std::string::npos);
    test::TempDatabase target(schema, true);
    CommandRun run = runDravel("import --compress --database " + target.name() + " " +
                               source.dir().file("z.vmd").string() + " --error-log " +
                               target.dir().file("e.log").string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(target.column("SELECT COUNT(*) FROM CLIENTES"), (std::vector<std::string>{"2"}));
}

// Needs no database, so it does without the fixture. Help must be reachable both as an option
// after the verb and as a verb before it.
TEST(CommandHelp, EveryVerbHasHelp)
{
    for (const char *verb : {"tables", "fields", "export", "import", "verify"}) {
        for (std::string args : {std::string(verb) + " --help", "help " + std::string(verb)}) {
            CommandRun run = runDravel(args);
            EXPECT_EQ(run.status, 0) << args;
            EXPECT_NE(run.output.find("usage: dravel " + std::string(verb)), std::string::npos)
                << args;
        }
    }
    CommandRun run = runDravel("help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("usage: dravel VERB"), std::string::npos);
    run = runDravel("--version");
    EXPECT_EQ(run.status, 0);
    // The version macro is joined to its neighbours as adjacent string literals, so it has to be
    // defined as a quoted string.
    EXPECT_EQ(run.output, "dravel " DRAVEL_VERSION "\n");
    // Every code a column can give is explained.
    run = runDravel("fields --help");
    // The codes are right-aligned, and the line break before and the blanks after belong to the
    // search. That way "   2  " cannot be found inside the lines for 12, 24 or 25.
    for (const char *code :
         {"   0  ", "   2  ", "   3  ", "   5  ", "   6  ", "   8  ", "   9  ", "  10  ", "  11  ",
          "  12  ", "  13  ", "  15  ", "  24  ", "  25  ", "  37  ", "  39  "})
        EXPECT_NE(run.output.find(std::string("\n") + code), std::string::npos) << code;
}

// A text range whose minimum plainly lies above its maximum is refused as
// a number range is; letter case alone does not make a range reversed.
TEST_F(Command, RefusesATextRangeFromAboveToBelow)
{
    std::string text = templateText;
    // CODIGO with these same lines also stands among the master's fields. Only in the filter is it
    // followed by an Alias line, so ending the text there makes the search skip the first one.
    const std::string codigo = "\tName=CODIGO\r\n\tType=3\r\n\tPrimaryKey=1\r\n\tAlias=";
    text.replace(text.find(codigo), codigo.size(),
                 "\tName=NOMBRE\r\n\tType=24\r\n\tPrimaryKey=0\r\n\tAlias=");
    text.replace(text.find("\tMin=1\r\n\tMax=9"), 15, "\tMin=A\r\n\tMax=z");
    // Without the slave, whose rows are chosen by the master's key alone.
    const size_t slaves = text.find("\t[SlaveTables]");
    const std::string slavesEnd = "\t[EndSlaveTables]\r\n";
    // The count runs from the start of [SlaveTables] through the line end after [EndSlaveTables],
    // so the section goes without leaving a blank line.
    text.erase(slaves, text.find(slavesEnd) + slavesEnd.size() - slaves);
    std::ofstream(tpl, std::ios::binary) << text;
    const std::string export_ =
        "export --database " + database.name() + " --template " + tpl + " --output " + out;
    struct Case
    {
        const char *filter;
        int status;
        const char *message;
    };
    // Without an option the template's range A..z applies and holds both names. Its empty message
    // is found at position 0 of any output, so only the status counts there. A refused range and
    // an empty result both give 2; the message tells them apart.
    const Case cases[] = {
        {"", 0, ""},
        {" --filter CLIENTES.NOMBRE=b..a", 2,
         "el filtro NOMBRE de CLIENTES va de b a a: el mínimo está por encima del máximo"},
        {" --filter CLIENTES.NOMBRE=Luis..Ana", 2, "el mínimo está por encima del máximo"},
        // Not refused: whether "a" sorts above "M" is the column's collation's
        // business, and under this one no name lies between them.
        {" --filter CLIENTES.NOMBRE=a..M", 2, "No ha habido resultados!"},
        {" --filter CLIENTES.NOMBRE=A..M", 0, ""},
    };
    for (const Case &c : cases) {
        CommandRun run = runDravel(export_ + c.filter);
        EXPECT_EQ(run.status, c.status) << c.filter << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.filter << "\n" << run.output;
    }
}

// Carries texts of two character sets, a memo, nulls and fractions of a second through export and
// import, then compares the two databases twice: with the program's own verify, and with isql,
// which shares none of its code for reading rows.
TEST(CommandRoundTrip, AUtf8DatabaseComesBackIdenticalByVerifyAndByIsql)
{
    const std::initializer_list<std::string> texts = {
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, U VARCHAR(60), "
        "W VARCHAR(40) CHARACTER SET WIN1252, TS TIMESTAMP, M BLOB SUB_TYPE TEXT)"};
    test::TempDatabase source(texts);
    test::TempDatabase target(texts);
    source.connection().close();
    target.connection().close();
    db::Connection own; // UTF-8 texts as they are, WIN1252 bytes as hex
    own.setDatabaseName(source.name());
    // With no character set on the connection the bytes are stored as sent, so the source's
    // contents do not depend on a conversion that the test is meant to check.
    own.setCharacterSet(db::Connection::CharacterSet::None);
    // Row 1 has a memo with a line break inside, row 2 a null memo and row 3 an empty one, so null
    // and empty must stay distinct. The times include fractions of 0.0001 seconds, the smallest
    // step of a Firebird timestamp.
    test::execute(
        own, {"INSERT INTO T VALUES (1, 'Ελλάδα Россия 😀 ñandú €', CAST(x'"
              "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F' AS VARCHAR(40) "
              "CHARACTER SET WIN1252), '1899-12-30 12:00:00', 'Κείμενο' || ASCII_CHAR(10) || '😀')",
              "INSERT INTO T VALUES (2, 'O''Brien', 'x', '1899-12-29 12:00:00.0001', NULL)",
              "INSERT INTO T VALUES (3, NULL, NULL, '1899-12-30 00:00:00.0001', '')"});
    own.close();
    const std::string tpl = source.dir().file("t.vmt").string();
    // The filter section is empty and there are no slaves, so the whole table is exported.
    std::ofstream(tpl, std::ios::binary)
        << "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n"
           "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
           "[MasterTables]\r\n\tTableName=T\r\n\tAlias=\r\n\t[Fields]\r\n"
           "\t[Field_0]\r\n\tName=ID\r\n\tType=3\r\n\tPrimaryKey=1\r\n"
           "\t[Field_1]\r\n\tName=U\r\n\tType=24\r\n\tPrimaryKey=0\r\n"
           "\t[Field_2]\r\n\tName=W\r\n\tType=24\r\n\tPrimaryKey=0\r\n"
           "\t[Field_3]\r\n\tName=TS\r\n\tType=11\r\n\tPrimaryKey=0\r\n"
           "\t[Field_4]\r\n\tName=M\r\n\tType=39\r\n\tPrimaryKey=0\r\n"
           "\t[Filter]\r\n\t[EndFilter]\r\n\t[SlaveTables]\r\n\t[EndSlaveTables]\r\n"
           "\tEndMasterTable=T\r\n[EndMasterTables]\r\n";
    const std::string file = source.dir().file("t.vmd").string();

    CommandRun run = runDravel("export --database " + source.name() + " --template " + tpl +
                               " --output " + file);
    // ASSERT rather than EXPECT, because each later step works on what this one has written.
    ASSERT_EQ(run.status, 0) << run.output;
    run = runDravel("import --database " + target.name() + " " + file + " --error-log " +
                    target.dir().file("error.log").string());
    ASSERT_EQ(run.status, 0) << run.output;
    run = runDravel("verify --database " + source.name() + " --database " + target.name() +
                    " --template " + tpl);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "1 tablas comparadas, 0 distintas\n");

    // Firebird's own tool, on a connection that converts nothing, sees the
    // same bytes on both sides.
    const std::string select = source.dir().file("select.sql").string();
    // The memo is cast to VARCHAR because isql shows a blob column by its id, which may differ
    // between databases holding the same text. ORDER BY fixes the order of the rows for the
    // comparison.
    std::ofstream(select) << "SELECT ID, U, W, TS, CAST(M AS VARCHAR(60)) FROM T ORDER BY ID;\n";
    auto isql = [&](const std::string &name) {
        return test::runProcess("isql-fb -q -user SYSDBA -ch NONE -i " + select + " " + name);
    };
    CommandRun a = isql(source.name());
    CommandRun b = isql(target.name());
    ASSERT_EQ(a.status, 0) << a.output;
    // Checks that the raw bytes and the exact time really are in the source's output. Otherwise
    // two equally wrong listings would pass as identical.
    EXPECT_NE(a.output.find("\x80\x81\x82"), std::string::npos);
    EXPECT_NE(a.output.find("1899-12-30 12:00:00.0000"), std::string::npos) << a.output;
    EXPECT_EQ(b.output, a.output);

    // Where the file had been read as Windows-1252, verify would say so.
    test::execute(target.connection(), {"UPDATE T SET W = 'x' WHERE ID = 1"});
    target.connection().close();
    run = runDravel("verify --database " + source.name() + " --database " + target.name() +
                    " --template " + tpl);
    EXPECT_EQ(run.status, 1);
    // verify names the column that differs and the key of the row, so the change to W in row 1
    // must be reported as just that.
    EXPECT_NE(run.output.find("distinta en W: ID='1'"), std::string::npos) << run.output;
}

TEST(TemplateCommand, WritesEveryTableWithEveryFieldAndOrdersThemByForeignKeys)
{
    // The names are chosen so that alphabetical order (CUSTOMERS, ITEMS, ORDERS) differs from the
    // order the foreign keys ask for (CUSTOMERS, ORDERS, ITEMS). ITEMS also has a primary key of
    // two columns.
    const std::initializer_list<std::string> shop = {
        "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
        "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER INTEGER "
        "REFERENCES CUSTOMERS, PLACED TIMESTAMP)",
        "CREATE TABLE ITEMS (ORDER_ID INTEGER NOT NULL REFERENCES ORDERS, LINE SMALLINT NOT "
        "NULL, NOTE BLOB SUB_TYPE TEXT, PRIMARY KEY (ORDER_ID, LINE))",
    };
    test::TempDatabase source(shop);
    source.exec({"INSERT INTO CUSTOMERS VALUES (1, 'Ana')",
                 "INSERT INTO ORDERS VALUES (10, 1, '1899-12-30 12:00:00')",
                 "INSERT INTO ITEMS VALUES (10, 1, 'uno')"});
    source.connection().close();
    test::TempDatabase target(shop);
    target.connection().close();
    const std::string tpl = source.dir().file("all.vmt").string();
    // Reads the template afresh at each call, as the test has it written twice. Returns the
    // masters' names in file order, and the whole text for closer checks.
    auto masters = [&] {
        std::ifstream in(tpl, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> names;
        // A master's TableName line is indented by one tab and a slave's by two, so this search
        // finds masters only. The search text is 13 characters long, hence the name starts at at +
        // 13 and runs to the next \r.
        for (size_t at = text.find("\r\n\tTableName="); at != std::string::npos;
             at = text.find("\r\n\tTableName=", at + 1))
            names.push_back(text.substr(at + 13, text.find('\r', at + 13) - at - 13));
        return std::make_pair(names, text);
    };

    CommandRun run = runDravel("template --database " + source.name() + " --output " + tpl);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(masters().first, (std::vector<std::string>{"CUSTOMERS", "ITEMS", "ORDERS"}));
    // Every field with its key flag and type code, as the builder writes them.
    EXPECT_NE(masters().second.find("\t[Field_0]\r\n\tName=ORDER_ID\r\n\tType=3\r\n\tPrimaryKey=1"
                                    "\r\n\t[Field_1]\r\n\tName=LINE\r\n\tType=2\r\n\tPrimaryKey=1"),
              std::string::npos)
        << masters().second;

    // The export puts the masters of any template in that order too.
    const std::string ordered = source.dir().file("ordered.vmd").string();
    // The template still lists ITEMS before ORDERS here, so the order found in the data file can
    // only come from --fk-order.
    run = runDravel("export --database " + source.name() + " --template " + tpl + " --output " +
                    ordered + " --fk-order");
    ASSERT_EQ(run.status, 0) << run.output;
    {
        std::ifstream in(ordered, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // Compares where each table's first INSERT stands. The opening bracket makes sure that the
        // complete table name is matched.
        EXPECT_LT(text.find("INTO CUSTOMERS("), text.find("INTO ORDERS(")) << text;
        EXPECT_LT(text.find("INTO ORDERS("), text.find("INTO ITEMS(")) << text;
    }

    // The tables are passed in exactly the wrong order, so the result shows that the foreign keys
    // decide and not the list.
    run = runDravel("template --database " + source.name() + " --output " + tpl +
                    " --tables ITEMS,ORDERS,CUSTOMERS --fk-order");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(masters().first, (std::vector<std::string>{"CUSTOMERS", "ORDERS", "ITEMS"}));
    // In that order a whole copy needs no --retry.
    const std::string file = source.dir().file("all.vmd").string();
    // Exported without --fk-order: the template itself now has the right order, and the export
    // follows it.
    ASSERT_EQ(
        runDravel("export --database " + source.name() + " --template " + tpl + " --output " + file)
            .status,
        0);
    run = runDravel("import --database " + target.name() + " " + file + " --error-log " +
                    target.dir().file("error.log").string());
    // The target enforces its foreign keys, so status 0 means that each referenced row was already
    // there when its dependants arrived.
    EXPECT_EQ(run.status, 0) << run.output;
    run = runDravel("verify --database " + source.name() + " --database " + target.name() +
                    " --template " + tpl);
    EXPECT_EQ(run.output, "3 tablas comparadas, 0 distintas\n");

    // One known and one unknown table: the request is refused, and the message must name the
    // unknown one.
    run = runDravel("template --database " + source.name() + " --output " + tpl +
                    " --tables ORDERS,NOPE");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("NOPE"), std::string::npos) << run.output;
}

// A filter on a column of the master that its slave lacks (the customer's
// name, the sales as slave) still carries the slave: its rows are those
// whose master key belongs to a master row inside the filter.
TEST_F(Command, SlaveFollowsAFilterOnAColumnOnlyTheMasterHas)
{
    // The fixture left its connection closed; it is opened to add sales and closed again before
    // the command runs.
    database.connection().open();
    // Sales 7 and 9 belong to customer 5 and sale 8 to customer 1. Sale 10 has no customer and
    // sale 11 names customer 3, who does not exist, so neither may appear in any case below.
    database.exec({"INSERT INTO VENTAS VALUES (8, 1)", "INSERT INTO VENTAS VALUES (9, 5)",
                   "INSERT INTO VENTAS VALUES (10, NULL)", "INSERT INTO VENTAS VALUES (11, 3)"});
    database.connection().close();
    std::string text = templateText;
    const std::string filterEnd = "\t[EndFilter]\r\n";
    // Put in just before [EndFilter], the name becomes the second filter field beside CODIGO.
    // VENTAS has no such column, so its rows cannot be tested against the range directly.
    text.insert(text.find(filterEnd), "\t[Field_1]\r\n\tName=NOMBRE\r\n\tType=24\r\n\tPrimaryKey=0\r\n"
                                      "\tAlias=\r\n\tMin=A\r\n\tMax=Z\r\n");
    std::ofstream(tpl, std::ios::binary) << text;
    const std::string export_ =
        "export --database " + database.name() + " --template " + tpl + " --output " + out;
    struct Case
    {
        const char *filter;
        const char *written;
    };
    // A field without an option keeps the template's range, so the first case still has CODIGO
    // 1..9. In the last one Ana's name fits A..Z but her code 1 is outside 2..9, so she and sale 8
    // are both left out. Sales come out by NUMERO, not grouped by customer.
    const Case cases[] = {
        {" --filter CLIENTES.NOMBRE=Luis..Luis",
         "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('5','Luis');\r\n"
         "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('7','5');\r\n"
         "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('9','5');\r\n"},
        // Both filter fields hold, on the master's row.
        {" --filter CLIENTES.NOMBRE=A..M --filter CLIENTES.CODIGO=1..9",
         "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('1','Ana');\r\n"
         "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('5','Luis');\r\n"
         "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('7','5');\r\n"
         "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('8','1');\r\n"
         "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('9','5');\r\n"},
        {" --filter CLIENTES.NOMBRE=A..Z --filter CLIENTES.CODIGO=2..9",
         "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('5','Luis');\r\n"
         "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('7','5');\r\n"
         "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('9','5');\r\n"},
    };
    for (const Case &c : cases) {
        // Removes the previous case's file, so that an export that wrote nothing could not pass on
        // old contents.
        std::filesystem::remove(out);
        CommandRun run = runDravel(export_ + c.filter);
        EXPECT_EQ(run.status, 0) << c.filter << "\n" << run.output;
        std::ifstream in(out, std::ios::binary);
        std::string content = test::withoutEndMarks({std::istreambuf_iterator<char>(in), {}});
        // The test database is UTF8: its data file starts with a byte-order mark.
        EXPECT_EQ(content, "\xEF\xBB\xBF" + std::string(c.written)) << c.filter;
    }
}
