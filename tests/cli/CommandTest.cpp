#include "support/TempDatabase.h"

#include "db/Statement.h"
#include "db/Transaction.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace dravel;

namespace {

struct CommandRun
{
    int status;
    std::string output; // stdout and stderr together
};

CommandRun runDravel(const std::string &args)
{
    std::string command = std::string(DRAVEL_BINARY) + " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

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

class Command : public testing::Test
{
protected:
    Command() : database(schema)
    {
        database.exec({"INSERT INTO CLIENTES VALUES (1, 'Ana', NULL)",
                       "INSERT INTO CLIENTES VALUES (5, 'Luis', NULL)",
                       "INSERT INTO VENTAS VALUES (7, 5)"});
        tpl = database.dir().file("t.vmt").string();
        std::ofstream(tpl, std::ios::binary) << templateText;
        out = database.dir().file("out.vmd").string();
        // The embedded engine lets one process at a time open a database.
        database.connection().close();
    }

    test::TempDatabase database;
    std::string tpl;
    std::string out;
};

} // namespace

TEST_F(Command, ListsTablesAndFields)
{
    EXPECT_EQ(runDravel("tables --database " + database.name()).output, "CLIENTES\nVENTAS\n");
    EXPECT_EQ(runDravel("fields --database " + database.name() + " CLIENTES").output,
              "CODIGO\t3\tPK\nNOMBRE\t24\nALTA\t9\n");
}

TEST_F(Command, ExportsWithFiltersAndImports)
{
    CommandRun run = runDravel("export --database " + database.name() + " --template " + tpl + " --output "
                     + out + " --filter CLIENTES.CODIGO=5..5");
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream in(out, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('5','Luis');\r\n"
                       "INSERT INTO VENTAS(NUMERO,CODIGO) VALUES ('7','5');\r\n");

    test::TempDatabase target(schema);
    target.connection().close();
    std::string log = target.dir().file("error.log").string();
    run = runDravel("import --database " + target.name() + " " + out + " --error-log " + log);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(target.column("SELECT NOMBRE FROM CLIENTES"), std::vector<std::string>{"Luis"});
    target.connection().close();
    // Importing the same rows again fails on the keys: status 1, both logged.
    run = runDravel("import --database " + target.name() + " " + out + " --error-log " + log);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Error en línea (1)"), std::string::npos) << run.output;
}

TEST_F(Command, ReportsBadInputWithStatusTwo)
{
    struct Case
    {
        std::string args;
        std::string message;
    };
    const std::string db = " --database " + database.name();
    const Case cases[] = {
        {"export" + db + " --template /nonexistent.vmt --output " + out, "no existe"},
        {"export" + db + " --template " + tpl + " --output " + out + " --filter CLIENTES.CODIGO=a..b",
         "valor no válido para el filtro"},
        {"export" + db + " --template " + tpl + " --output " + out + " --filter X.CODIGO=1..2",
         "no tiene la tabla maestra X"},
        {"export" + db + " --template " + tpl + " --output " + out + " --filter CLIENTES.CODIGO=9..9",
         "No ha habido resultados!"},
        {"tables --database " + database.dir().file("missing.fdb").string(), "missing.fdb"},
        {"fields" + db + " NO_EXISTE", "Tabla desconocida: NO_EXISTE"},
        {"import" + db, "indique un fichero"},
        {"verify" + db + " --template " + tpl, "indique dos bases de datos"},
        {"import" + db + " " + database.dir().file("none.vmd").string(), "none.vmd"},
        {"nonsense", "verbo desconocido"},
        {"tables --password x", "opción desconocida"},
    };
    for (const Case &c : cases) {
        CommandRun run = runDravel(c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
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
    db::Transaction holder(target.connection());
    db::Statement lock(holder);
    lock.setSql("UPDATE CLIENTES SET NOMBRE='z' WHERE CODIGO=5");
    lock.execute();
    CommandRun run = runDravel("import --database " + target.name() + " " + file + " --error-log "
                     + target.dir().file("e.log").string());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("update conflicts"), std::string::npos) << run.output;
}

TEST(CommandHelp, EveryVerbHasHelp)
{
    for (const char *verb : {"tables", "fields", "export", "import", "verify"}) {
        CommandRun run = runDravel(std::string(verb) + " --help");
        EXPECT_EQ(run.status, 0) << verb;
        EXPECT_NE(run.output.find("usage: dravel"), std::string::npos) << verb;
    }
}
