// What a signal, a lost or frozen server and a kill do to `dravel export` and
// `dravel import`: nothing written over a good file, nothing committed in
// part, the right exit status.
#include "support/ChildProcess.h"
#include "support/TempDatabase.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace dravel;
using namespace std::chrono_literals;

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> filesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int64_t rowCount(const std::string &database, const std::string &table)
{
    db::Connection connection;
    connection.setDatabaseName(database);
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql("SELECT COUNT(*) FROM " + table);
    query.open();
    return query.value(0).integerValue();
}

// Waits until process `pid` has a statement at work (running, or between two fetches) on a
// database of the server: the moment a lost server must interrupt. False after `timeout`.
bool runsAStatementOn(const std::string &database, const std::string &password, pid_t pid,
                      std::chrono::milliseconds timeout)
{
    db::Connection monitor;
    monitor.setDatabaseName(database);
    monitor.setPassword(password);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // The monitoring tables are a snapshot taken once per transaction.
        db::Transaction transaction(monitor);
        db::Query query(transaction);
        query.setSql("SELECT COUNT(*) FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A "
                     "ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID "
                     "WHERE A.MON$REMOTE_PID = " +
                     std::to_string(pid) + " AND S.MON$STATE <> 0");
        query.open();
        if (query.value(0).integerValue() > 0)
            return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void writeInserts(const std::string &path, int count)
{
    std::ofstream file(path, std::ios::binary);
    for (int i = 0; i < count; ++i)
        file << "INSERT INTO C(A,N) VALUES ('" << i << "','fila');\r\n";
}

// A view whose rows come slowly and a table whose rows go in slowly (a busy
// loop per row), so that a run is still at work when the test strikes, on
// however fast a machine.
const std::vector<std::string> slowSchema = {
    "CREATE PROCEDURE FILAS_LENTAS RETURNS (N INTEGER) AS "
    "DECLARE J INTEGER; "
    "BEGIN N = 0; WHILE (N < 100000) DO BEGIN "
    "J = 0; WHILE (J < 20000) DO J = J + 1; N = N + 1; SUSPEND; END END",
    "CREATE VIEW LENTA (N) AS SELECT N FROM FILAS_LENTAS",
    "CREATE TABLE C (A INTEGER NOT NULL PRIMARY KEY, N VARCHAR(40))",
    "CREATE TRIGGER C_LENTA FOR C BEFORE INSERT AS DECLARE J INTEGER; "
    "BEGIN J = 0; WHILE (J < 2000) DO J = J + 1; END",
};

const char *slowTemplate =
    "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n"
    "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
    "[MasterTables]\r\n\tTableName=LENTA\r\n\tAlias=\r\n\t[Fields]\r\n"
    "\t[Field_0]\r\n\tName=N\r\n\tType=3\r\n\tPrimaryKey=0\r\n"
    "\t[Filter]\r\n\t[EndFilter]\r\n\t[SlaveTables]\r\n\t[EndSlaveTables]\r\n"
    "\tEndMasterTable=LENTA\r\n[EndMasterTables]\r\n";

const std::string goodFile = "INSERT INTO LENTA(N) VALUES ('1');\r\n";

class Faults : public testing::Test
{
protected:
    Faults()
    {
        tpl = dir.file("t.vmt").string();
        std::ofstream(tpl, std::ios::binary) << slowTemplate;
        out = dir.file("out.vmd").string();
        std::ofstream(out, std::ios::binary) << goodFile;
    }

    std::vector<std::string> exportArgs(const std::string &database) const
    {
        return {DRAVEL_BINARY, "export", "--database", database,
                "--template",  tpl,      "--output",   out};
    }

    // A database with the slow view, on the given server or embedded.
    std::string makeDatabase(const test::PrivateServer *server = nullptr,
                             const std::string &file = "slow.fdb")
    {
        std::string path = dir.file(file).string();
        std::string name = server ? server->databaseName(path) : path;
        std::string password = server ? server->password() : "";
        db::Connection::createDatabase(name, "SYSDBA", password);
        db::Connection connection;
        connection.setDatabaseName(name);
        connection.setPassword(password);
        test::execute(connection, slowSchema);
        return name;
    }

    // The target is untouched and nothing else was left in its folder.
    void expectTargetUntouched()
    {
        EXPECT_EQ(slurp(out), goodFile);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"out.vmd", "slow.fdb", "t.vmt"}));
    }

    test::TempDir dir;
    std::string tpl;
    std::string out;
};

} // namespace

TEST_F(Faults, SignalMidExportWritesNothing)
{
    const std::string database = makeDatabase();
    for (int signal : {SIGTERM, SIGINT}) {
        test::ChildProcess run(exportArgs(database));
        ASSERT_TRUE(run.waitForOutput("Comienzo del proceso", 60s)) << run.output();
        std::this_thread::sleep_for(300ms);
        run.signal(signal);
        EXPECT_EQ(run.wait(), 128 + signal) << run.output();
        EXPECT_NE(run.output().find("Proceso cancelado"), std::string::npos) << run.output();
        EXPECT_EQ(run.output().find("Fichero resultante"), std::string::npos) << run.output();
        expectTargetUntouched();
    }
}

TEST_F(Faults, KilledImportCommitsNothing)
{
    const std::string database = makeDatabase();
    std::string data = dir.file("big.vmd").string();
    writeInserts(data, 100000);
    test::ChildProcess run({DRAVEL_BINARY, "import", "--database", database, data, "--error-log",
                            dir.file("e.log").string()});
    ASSERT_TRUE(run.waitForOutput("iniciada", 60s)) << run.output();
    std::this_thread::sleep_for(500ms);
    run.signal(SIGKILL);
    EXPECT_EQ(run.wait(), 128 + SIGKILL);
    EXPECT_EQ(rowCount(database, "C"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.log")));
}

class ServerFaults : public Faults
{
protected:
    void SetUp() override
    {
        // The suite's server is shared; these tests stop their own.
        server = std::make_unique<test::PrivateServer>(DRAVEL_SCRIPTS);
        database = makeDatabase(server.get());
        environment = {{"ISC_PASSWORD", server->password()}};
    }

    std::unique_ptr<test::PrivateServer> server;
    std::string database;
    std::map<std::string, std::string> environment;
};

TEST_F(ServerFaults, StoppedServerEndsTheExportWithoutAFile)
{
    test::ChildProcess run(exportArgs(database), environment);
    ASSERT_TRUE(run.waitForOutput("Comienzo del proceso", 60s)) << run.output();
    std::this_thread::sleep_for(300ms);
    server->stop();
    EXPECT_EQ(run.wait(), 2) << run.output();
    EXPECT_NE(run.output().find("Se ha perdido la conexi"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("Fichero resultante"), std::string::npos) << run.output();
    EXPECT_EQ(slurp(out), goodFile);
}

TEST_F(ServerFaults, FrozenServerDoesNotKeepASignalledExport)
{
    test::ChildProcess run(exportArgs(database), environment);
    ASSERT_TRUE(run.waitForOutput("Comienzo del proceso", 60s)) << run.output();
    std::this_thread::sleep_for(300ms);
    kill(server->pid(), SIGSTOP);
    run.signal(SIGTERM);
    // About 2 seconds for the server to answer the cancel, then it ends anyway.
    EXPECT_EQ(run.wait(30s), 128 + SIGTERM) << run.output();
    EXPECT_NE(run.output().find("Proceso cancelado"), std::string::npos) << run.output();
    EXPECT_EQ(slurp(out), goodFile);
}

TEST_F(ServerFaults, CrashedServerEndsTheImportAtTheFirstError)
{
    std::string data = dir.file("big.vmd").string();
    writeInserts(data, 100000);
    std::string log = dir.file("e.log").string();
    std::ofstream(log, std::ios::binary) << "previous log";
    test::ChildProcess run(
        {DRAVEL_BINARY, "import", "--database", database, data, "--error-log", log}, environment);
    ASSERT_TRUE(run.waitForOutput("iniciada", 60s)) << run.output();
    std::this_thread::sleep_for(300ms);
    server->crash();
    EXPECT_EQ(run.wait(), 2) << run.output();
    const std::string &output = run.output();
    EXPECT_EQ(output.find("Error en l"), std::string::npos) << output.substr(0, 2000);
    EXPECT_NE(output.find("Se ha perdido la conexi"), std::string::npos) << output;
    EXPECT_EQ(output.find("Transacci\xC3\xB3n finalizada"), std::string::npos) << output;
    EXPECT_EQ(slurp(log), "previous log");
}

namespace {

// A table whose rows come slowly in key order: each one computes a value
// through a busy loop, and an index gives the order without a sort.
const std::vector<std::string> slowRowsSchema = {
    "CREATE PROCEDURE ESPERA RETURNS (R INTEGER) AS DECLARE J INTEGER; "
    "BEGIN J = 0; WHILE (J < 20000) DO J = J + 1; R = J; SUSPEND; END",
    "CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V COMPUTED BY ((SELECT R FROM ESPERA)))",
    "INSERT INTO K (ID) WITH RECURSIVE N AS (SELECT 0 AS X FROM RDB$DATABASE UNION ALL "
    "SELECT X + 1 FROM N WHERE X < 999) SELECT A.X * 100 + B.X FROM N A CROSS JOIN N B "
    "WHERE B.X < 100",
};

const char *slowRowsTemplate =
    "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n"
    "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
    "[MasterTables]\r\n\tTableName=K\r\n\tAlias=\r\n\t[Fields]\r\n"
    "\t[Field_0]\r\n\tName=ID\r\n\tType=3\r\n\tPrimaryKey=1\r\n"
    "\t[Field_1]\r\n\tName=V\r\n\tType=3\r\n\tPrimaryKey=0\r\n"
    "\t[Filter]\r\n\t[EndFilter]\r\n\t[SlaveTables]\r\n\t[EndSlaveTables]\r\n"
    "\tEndMasterTable=K\r\n[EndMasterTables]\r\n";

} // namespace

TEST_F(ServerFaults, CrashedServerEndsTheVerifyWithoutAVerdict)
{
    std::ofstream(tpl, std::ios::binary) << slowRowsTemplate;
    std::string local = makeDatabase(nullptr, "local.fdb");
    for (const std::string &name : {local, database}) {
        db::Connection connection;
        connection.setDatabaseName(name);
        connection.setPassword(name == local ? "" : server->password());
        test::execute(connection, slowRowsSchema);
    }
    test::ChildProcess run(
        {DRAVEL_BINARY, "verify", "--database", local, "--database", database, "--template", tpl},
        environment);
    // verify says nothing before its verdict: the server's own view tells that it is reading.
    ASSERT_TRUE(runsAStatementOn(database, server->password(), run.pid(), 60s)) << run.output();
    server->crash();
    EXPECT_EQ(run.wait(30s), 2) << run.output();
    EXPECT_NE(run.output().find("Se ha perdido la conexi"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("tablas comparadas"), std::string::npos) << run.output();
}

TEST_F(Faults, SignalledImportCommitsNothingAndEndsInOrder)
{
    const std::string database = makeDatabase();
    std::string data = dir.file("big.vmd").string();
    writeInserts(data, 100000);
    std::string log = dir.file("e.log").string();
    std::ofstream(log, std::ios::binary) << "previous log";
    for (int signal : {SIGINT, SIGTERM}) {
        test::ChildProcess run(
            {DRAVEL_BINARY, "import", "--database", database, data, "--error-log", log});
        ASSERT_TRUE(run.waitForOutput("iniciada", 60s)) << run.output();
        std::this_thread::sleep_for(500ms);
        run.signal(signal);
        EXPECT_EQ(run.wait(), 128 + signal) << run.output();
        EXPECT_NE(run.output().find("Proceso cancelado"), std::string::npos) << run.output();
        EXPECT_NE(run.output().find("Fin del proceso de importaci"), std::string::npos)
            << run.output();
        EXPECT_EQ(run.output().find("finalizada"), std::string::npos) << run.output();
        EXPECT_EQ(rowCount(database, "C"), 0);
        EXPECT_EQ(slurp(log), "previous log");
    }
}

TEST_F(ServerFaults, CancelBeforeTheRunStartsEndsItInOrder)
{
    // The server does not answer while the command connects; the signal
    // comes then, and the run that starts once it answers ends at once
    // (the 2-second deadline ends the process without "Fin del proceso").
    kill(server->pid(), SIGSTOP);
    test::ChildProcess run(exportArgs(database), environment);
    std::this_thread::sleep_for(1s);
    run.signal(SIGTERM);
    std::this_thread::sleep_for(200ms);
    kill(server->pid(), SIGCONT);
    EXPECT_EQ(run.wait(30s), 128 + SIGTERM) << run.output();
    EXPECT_NE(run.output().find("Fin del proceso de exportaci"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("dravel: Proceso cancelado"), std::string::npos) << run.output();
    EXPECT_EQ(slurp(out), goodFile);
}

TEST_F(Faults, SignalEndsEitherWindow)
{
    // The database engine the window loads handles both signals itself and
    // would leave the window open.
    const std::string database = makeDatabase();
    const std::map<std::string, std::string> environment = {
        {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path().string()}};
    struct Case
    {
        std::vector<std::string> args;
        int signal;
    };
    const Case cases[] = {
        {{DRAVEL_BINARY, "window", "builder", "--database", database}, SIGTERM},
        {{DRAVEL_BINARY, "window", "builder", "--database", database}, SIGINT},
        {{DRAVEL_BINARY, "window", "export", "--database", database, "--template", tpl}, SIGTERM},
    };
    for (const Case &c : cases) {
        test::ChildProcess run(c.args, environment);
        // Time for the window to open and its database to be attached.
        run.waitForOutput("never printed", 3s);
        run.signal(c.signal);
        EXPECT_EQ(run.wait(30s), 128 + c.signal) << c.args[2] << "\n" << run.output();
    }
}

// A window's Escape cancels the server call from the window's thread while
// the run's thread may be closing the connection to a server that no longer
// answers: the cancel must not wait for that close, or the window freezes.
TEST_F(ServerFaults, CancelDoesNotWaitForACloseOnAFrozenServer)
{
    db::Connection connection;
    connection.setDatabaseName(database);
    connection.setPassword(server->password());
    connection.open();
    kill(server->pid(), SIGSTOP);
    std::thread closing([&] {
        try {
            connection.close();
        } catch (const Error &) {
        }
    });
    // The server answers again in a while, whatever happens here.
    std::thread thaw([&] {
        std::this_thread::sleep_for(3s);
        kill(server->pid(), SIGCONT);
    });
    std::this_thread::sleep_for(300ms); // the close waits for the server now
    const auto start = std::chrono::steady_clock::now();
    connection.cancelOperation();
    const auto took = std::chrono::steady_clock::now() - start;
    thaw.join();
    closing.join();
    EXPECT_LT(took, 1s);
    EXPECT_FALSE(connection.isOpen());
}
