// How a run of the export/import window ends when something other than the
// run ends it: the host program quitting, a signal. `dravel window export`
// opens the window as a host does; a script preloaded into it plays the
// person (WindowScript.cpp). Each case ends within seconds, with nothing
// written over the old file and nothing committed.
#include "support/ChildProcess.h"
#include "support/TempDatabase.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace dravel;
using namespace std::chrono_literals;

namespace {

const char *templateText =
    "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n"
    "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
    "[MasterTables]\r\n\tTableName=CLIENTES\r\n\tAlias=\r\n\t[Fields]\r\n"
    "\t[Field_0]\r\n\tName=CODIGO\r\n\tType=3\r\n\tPrimaryKey=1\r\n"
    "\t[Field_1]\r\n\tName=NOMBRE\r\n\tType=24\r\n\tPrimaryKey=0\r\n"
    "\t[Filter]\r\n\t[EndFilter]\r\n\t[SlaveTables]\r\n\t[EndSlaveTables]\r\n"
    "\tEndMasterTable=CLIENTES\r\n[EndMasterTables]\r\n";

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WindowRun : public testing::Test
{
protected:
    WindowRun()
        : database({"CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, "
                    "NOMBRE VARCHAR(40))",
                    // A statement that keeps the server busy until cancelled.
                    "CREATE TABLE LENTA (ID INTEGER)",
                    "CREATE TRIGGER LENTA_BI FOR LENTA BEFORE INSERT AS\n"
                    "DECLARE I BIGINT = 0;\n"
                    "BEGIN\n"
                    "  WHILE (I < 100000000000) DO I = I + 1;\n"
                    "END"})
    {
        // Enough rows that the export is still at work when the host quits.
        database.exec("INSERT INTO CLIENTES (CODIGO, NOMBRE) "
                      "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL "
                      "SELECT I + 1 FROM N WHERE I < 499) "
                      "SELECT A.I * 500 + B.I, 'cliente' FROM N A CROSS JOIN N B");
        database.connection().close();
        tpl = file("t.vmt");
        std::ofstream(tpl, std::ios::binary) << templateText;
        out = file("out.vmd");
        std::ofstream(out, std::ios::binary) << "good file";
        slow = file("lenta.vmd");
        std::ofstream(slow, std::ios::binary) << "INSERT INTO LENTA (ID) VALUES ('1');\r\n";
        std::ofstream(file("error.log"), std::ios::binary) << "previous log";
    }

    std::string file(const std::string &name) const { return database.dir().file(name).string(); }

    // `dravel window export` in the test's folder (an import writes its
    // error log there), with the script's instructions.
    std::unique_ptr<test::ChildProcess> open(const std::map<std::string, std::string> &script)
    {
        std::map<std::string, std::string> environment = script;
        environment["QT_QPA_PLATFORM"] = "offscreen";
        environment["XDG_RUNTIME_DIR"] = database.dir().path().string();
        environment["XDG_CONFIG_HOME"] = database.dir().path().string();
        environment["LD_PRELOAD"] = DRAVEL_WINDOW_SCRIPT;
        // A sanitized build has its runtime loaded first all the same.
        const char *asan = std::getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] =
            std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
        const std::string command = "cd '" + database.dir().path().string() + "' && exec " +
                                    DRAVEL_BINARY + " window export --database '" +
                                    database.name() + "' --template '" + tpl + "'";
        return std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", command}, environment);
    }

    // Nothing of the run stayed: the old data file, the old error log, no
    // row of the slow table.
    void expectNothingChanged()
    {
        EXPECT_EQ(slurp(out), "good file");
        EXPECT_EQ(slurp(file("error.log")), "previous log");
        EXPECT_EQ(database.column("SELECT COUNT(*) FROM LENTA"), std::vector<std::string>{"0"});
        database.connection().close();
    }

    test::TempDatabase database;
    std::string tpl;
    std::string out;
    std::string slow;
};

} // namespace

// The host quits (QCoreApplication::exit, which ends every event loop)
// while an export is at work, before it asks for its file: the run is
// cancelled, the question it then asks fails at once, and the call returns.
TEST_F(WindowRun, HostQuitDuringAnExportEndsTheRunAndKeepsTheOldFile)
{
    auto run = open({{"DRAVEL_WINDOW_RUN", "export"},
                     {"DRAVEL_WINDOW_QUIT", "Comienzo del proceso de exportación"}});
    ASSERT_TRUE(run->waitForOutput("la aplicación termina", 60s)) << run->output();
    const auto quit = std::chrono::steady_clock::now();
    EXPECT_EQ(run->wait(20s), 0) << run->output();
    EXPECT_LT(std::chrono::steady_clock::now() - quit, 5s);
    EXPECT_EQ(run->output().find("Fichero resultante"), std::string::npos) << run->output();
    expectNothingChanged();
}

// The host quits while an import waits on a long server call: the call is
// cancelled through the connection and nothing is committed.
TEST_F(WindowRun, HostQuitDuringAnImportCancelsTheServerCall)
{
    auto run = open({{"DRAVEL_WINDOW_RUN", "import"},
                     {"DRAVEL_WINDOW_FILE", slow},
                     {"DRAVEL_WINDOW_QUIT", "Transacción iniciada"}});
    ASSERT_TRUE(run->waitForOutput("la aplicación termina", 60s)) << run->output();
    const auto quit = std::chrono::steady_clock::now();
    EXPECT_EQ(run->wait(20s), 0) << run->output();
    EXPECT_LT(std::chrono::steady_clock::now() - quit, 5s);
    expectNothingChanged();
}

// SIGTERM (and Ctrl+C) while an import waits on a long server call ends the
// run as Escape does, the server call included; the window closes, and the
// command ends by the signal.
TEST_F(WindowRun, SignalDuringALongServerCallEndsTheRunInOrder)
{
    for (int signal : {SIGTERM, SIGINT}) {
        auto run = open({{"DRAVEL_WINDOW_RUN", "import"}, {"DRAVEL_WINDOW_FILE", slow}});
        ASSERT_TRUE(run->waitForOutput("incidente: Transacción iniciada", 60s)) << run->output();
        std::this_thread::sleep_for(300ms);
        const auto signalled = std::chrono::steady_clock::now();
        run->signal(signal);
        EXPECT_EQ(run->wait(20s), 128 + signal) << run->output();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s);
        EXPECT_NE(run->output().find("incidente: Proceso cancelado"), std::string::npos)
            << run->output();
        expectNothingChanged();
    }
}
