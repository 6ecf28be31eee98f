/*
 * Tests the import path that joins statements of one shape into an EXECUTE BLOCK, so that many
 * rows travel to the server in one go. BatchedStatements takes the statements in file order, may
 * hold rows back until a block is worth sending, and hands each outcome to a callback; finish()
 * has to follow the last run() to send what still waits. The main rule checked is that batching
 * must not show: same rows, same order, same errors and same trigger effects as running each
 * statement alone. Two tests work on text alone, the fixture runs on both kinds of connection, and
 * the last two need the private server.
 */
#include "support/TempDatabase.h"

#include "db/Interrupted.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "TestPrompts.h"
#include "transfer/BatchedStatements.h"
#include "transfer/Runs.h"
#include "transfer/StatementRunner.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace dravel;

// Parameters are numbered through all rows, so with two columns the second row starts at P2. F
// stays -1 while no row has failed; afterwards it holds the zero-based row that did and G its
// error code. Every later row tests F<0 first, so nothing runs after a failure.
TEST(BatchBlock, TypesParametersLikeTheirColumnsAndCountsWhatUpdatesChange)
{
    // The first row fails the block; each later one stops it at itself.
    EXPECT_EQ(batchBlockSql("INSERT INTO T(A,B) VALUES (?,?)", 2, false),
              "EXECUTE BLOCK (P0 TYPE OF COLUMN T.A=?,P1 TYPE OF COLUMN T.B=?,"
              "P2 TYPE OF COLUMN T.A=?,P3 TYPE OF COLUMN T.B=?) "
              "RETURNS (F BIGINT,G BIGINT) AS BEGIN F=-1;\n"
              "INSERT INTO T(A,B) VALUES (:P0,:P1);\n"
              "IF (F<0) THEN BEGIN INSERT INTO T(A,B) VALUES (:P2,:P3); "
              "WHEN ANY DO BEGIN F=1;G=GDSCODE; END END\n"
              "SUSPEND;\n"
              "END");
    // With counting on, each row copies ROW_COUNT at once into its own result, because the next
    // statement would overwrite it. The copy stands before the handler, so a row that fails leaves
    // its result unset. L_2 has to be taken whole as a column name.
    EXPECT_EQ(batchBlockSql("UPDATE T SET A=?,B=? WHERE K=? AND L_2=?", 2, true),
              "EXECUTE BLOCK (P0 TYPE OF COLUMN T.A=?,P1 TYPE OF COLUMN T.B=?,"
              "P2 TYPE OF COLUMN T.K=?,P3 TYPE OF COLUMN T.L_2=?,"
              "P4 TYPE OF COLUMN T.A=?,P5 TYPE OF COLUMN T.B=?,"
              "P6 TYPE OF COLUMN T.K=?,P7 TYPE OF COLUMN T.L_2=?) "
              "RETURNS (F BIGINT,G BIGINT,R0 BIGINT,R1 BIGINT) AS BEGIN F=-1;\n"
              "UPDATE T SET A=:P0,B=:P1 WHERE K=:P2 AND L_2=:P3;R0=ROW_COUNT;\n"
              "IF (F<0) THEN BEGIN UPDATE T SET A=:P4,B=:P5 WHERE K=:P6 AND L_2=:P7;"
              "R1=ROW_COUNT; WHEN ANY DO BEGIN F=1;G=GDSCODE; END END\n"
              "SUSPEND;\n"
              "END");
    // A single row needs no handler: its error fails the block. The names in MATCHING are columns,
    // not parameters, and stay as they are.
    EXPECT_EQ(batchBlockSql("UPDATE OR INSERT INTO T(A) VALUES (?) MATCHING (A)", 1, false),
              "EXECUTE BLOCK (P0 TYPE OF COLUMN T.A=?) RETURNS (F BIGINT,G BIGINT) "
              "AS BEGIN F=-1;\n"
              "UPDATE OR INSERT INTO T(A) VALUES (:P0) MATCHING (A);\n"
              "SUSPEND;\n"
              "END");
    // An empty text means that no block can be made: a DELETE, two markers for one column, or no
    // rows.
    EXPECT_EQ(batchBlockSql("DELETE FROM T WHERE A=?", 2, false), "");
    EXPECT_EQ(batchBlockSql("INSERT INTO T(A) VALUES (?,?)", 2, false), "");
    EXPECT_EQ(batchBlockSql("INSERT INTO T(A) VALUES (?)", 0, false), "");
}

namespace {

// Triggers log every row they see, so running a row twice would show.
const std::initializer_list<std::string> schema = {
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(20), "
    "X BLOB SUB_TYPE TEXT)",
    "CREATE TABLE SEEN (WHAT VARCHAR(10), ID INTEGER)",
    "CREATE TRIGGER T_AI FOR T AFTER INSERT AS BEGIN "
    "INSERT INTO SEEN VALUES ('insert', NEW.ID); END",
    "CREATE TRIGGER T_AU FOR T AFTER UPDATE AS BEGIN "
    "INSERT INTO SEEN VALUES ('update', NEW.ID); END",
};

// Embedded, or on the private server as imports over the network run.
class Batch : public testing::TestWithParam<bool>
{
protected:
    // Two connections to the same database: the one in TempDatabase prepares and checks the data,
    // and the fixture's own, opened the way an import opens it, runs the batches.
    void SetUp() override
    {
        if (GetParam() && test::serverAddress().empty())
            GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
        database = std::make_unique<test::TempDatabase>(schema, GetParam());
        connection.setDatabaseName(database->name());
        openImportConnection(connection);
    }

    // Runs `list` in batches (or each statement alone) and commits; the
    // outcomes by statement index.
    std::vector<StatementOutcome> run(const std::vector<std::string> &list, bool inBatches = true)
    {
        // Reset on each call, because a test may run several lists.
        reported = 0;
        std::vector<StatementOutcome> outcomes(list.size());
        db::Transaction transaction(connection);
        db::Statement statement(transaction);
        StatementRunner runner(statement);
        BatchedStatements batches(statement, runner, inBatches,
                                  [&](const FileStatement &s, const StatementOutcome &o) {
                                      // The callback must see the indexes 0, 1, 2 and so on
                                      // without a gap or a repeat, even when a block failed and
                                      // its rows were run again.
                                      EXPECT_EQ(s.index, reported++) << "out of order";
                                      outcomes.at(s.index) = o;
                                  });
        for (size_t i = 0; i < list.size(); ++i)
            batches.run({static_cast<int64_t>(i), static_cast<int64_t>(i), list[i]});
        // Rows still waiting for a fuller block are sent here; without it they would be missing
        // from the commit below.
        batches.finish();
        batched = batches.batchedRuns();
        // Makes the rows visible to the checks, which read through the other connection.
        transaction.commit();
        return outcomes;
    }

    // Declared before the connection and so destroyed after it: the temporary folder goes when the
    // connection under test is already gone.
    std::unique_ptr<test::TempDatabase> database;
    db::Connection connection;
    int64_t reported = 0;
    int64_t batched = 0;
};

// One line as a data file holds it: the number is quoted as well and left for the server to
// convert, and ::BLOB:: marks the text that goes into the BLOB column.
std::string insert(int id)
{
    return "INSERT INTO T(ID,V,X) VALUES ('" + std::to_string(id) + "','v" + std::to_string(id) +
           "',::BLOB::'x" + std::to_string(id) + "');";
}

} // namespace

TEST_P(Batch, FailingRowGoesAloneAndTheOthersGoIn)
{
    // 40 rows: a block of 32 whose 17th row repeats a key, then one of 8.
    std::vector<std::string> list;
    // Index 16 repeats key 3, which is already in by then, so 39 rows remain.
    for (int i = 0; i < 40; ++i)
        list.push_back(insert(i == 16 ? 3 : i));
    std::vector<StatementOutcome> outcomes = run(list);
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(outcomes[i].error.has_value(), i == 16) << i;
        // Inserts carry no count of changed rows; that is kept for updates, where zero has a
        // meaning.
        EXPECT_EQ(outcomes[i].changed, std::nullopt) << i;
    }
    ASSERT_TRUE(outcomes[16].error);
    EXPECT_NE(outcomes[16].error->find("PRIMARY or UNIQUE KEY"), std::string::npos)
        << *outcomes[16].error;
    // Two of the 40 rows are outside the count: the failing one, which runs alone, and one more.
    EXPECT_EQ(batched, 38);
    EXPECT_EQ(database->column("SELECT COUNT(*) FROM T"), std::vector<std::string>{"39"});
    EXPECT_EQ(database->column("SELECT X FROM T WHERE ID = 39"), std::vector<std::string>{"x39"});
    // The undone block's triggers left nothing behind.
    EXPECT_EQ(database->column("SELECT COUNT(*) FROM SEEN"), std::vector<std::string>{"39"});
    // As many distinct IDs as log entries: no row left its trigger's mark twice after the failed
    // block was undone and its rows were run again.
    EXPECT_EQ(database->column("SELECT COUNT(DISTINCT ID) FROM SEEN"),
              std::vector<std::string>{"39"});
}

// Only the even keys exist, so every second update finds no row. That is a count of 0 and not an
// error, and the block carries on.
TEST_P(Batch, UpdatesThatMissAreCountedPerRowAndRunOnce)
{
    for (int i = 0; i < 40; i += 2)
        database->exec("INSERT INTO T(ID) VALUES (" + std::to_string(i) + ")");
    // The inserts above fired the trigger too; the log has to start empty for the count of
    // updates.
    database->exec("DELETE FROM SEEN");
    std::vector<std::string> list;
    for (int i = 0; i < 40; ++i)
        list.push_back("UPDATE T SET V='u' WHERE ID='" + std::to_string(i) + "';");
    std::vector<StatementOutcome> outcomes = run(list);
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_FALSE(outcomes[i].error) << i;
        EXPECT_EQ(outcomes[i].changed, i % 2 == 0 ? 1u : 0u) << i;
    }
    // All 40 rows went in blocks, the ones that missed included.
    EXPECT_EQ(batched, 40);
    // One entry per row that exists: updates repeated outside their block would log more than 20.
    EXPECT_EQ(database->column("SELECT COUNT(*) FROM SEEN WHERE WHAT = 'update'"),
              std::vector<std::string>{"20"});
    EXPECT_EQ(database->column("SELECT COUNT(*) FROM T WHERE V = 'u'"),
              std::vector<std::string>{"20"});
}

TEST_P(Batch, ShapesThatChangeKeepTheFileOrder)
{
    // A row of another shape, one run as written and a failing one between
    // rows of one table: each runs where it stands in the file.
    std::vector<std::string> list = {
        insert(1),
        insert(2),
        "UPDATE T SET V='a' WHERE ID='1';",
        insert(3),
        "UPDATE T SET V = 'b' WHERE ID = 2;",
        "UPDATE T SET V='c' WHERE ID='3';",
        "UPDATE T SET V='d' WHERE ID='4';",
        "UPDATE T SET V='e' WHERE ID='x';",
        "UPDATE T SET V='f' WHERE ID='1';",
    };
    // Each count depends on the order. Index 5 finds row 3 because its insert ran just before,
    // index 6 misses because there is no row 4, and index 7 fails as 'x' is not an integer. Index
    // 8 still runs after that failure and writes "f" over the "a" of index 2.
    std::vector<StatementOutcome> outcomes = run(list);
    EXPECT_EQ(outcomes[2].changed, 1u);
    EXPECT_EQ(outcomes[4].changed, 1u);
    EXPECT_EQ(outcomes[6].changed, 0u);
    EXPECT_TRUE(outcomes[7].error);
    EXPECT_EQ(outcomes[8].changed, 1u);
    EXPECT_EQ(database->column("SELECT V FROM T ORDER BY ID"),
              (std::vector<std::string>{"f", "b", "c"}));
}

TEST_P(Batch, RowsTooLargeForOneMessageStillGoIn)
{
    // One BLOB too long to travel inside the message as text.
    std::vector<std::string> list;
    // The fourth text has 40003 characters, more than the 32765 bytes a Firebird VARCHAR can hold;
    // the others are near 20000. Adding i gives each row a length of its own.
    for (int i = 0; i < 8; ++i)
        list.push_back("INSERT INTO T(ID,V,X) VALUES ('" + std::to_string(i) + "','" +
                       std::string(20, 'v') + "',::BLOB::'" +
                       std::string((i == 3 ? 40000 : 20000) + i, 'x') + "');");
    std::vector<StatementOutcome> outcomes = run(list);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_FALSE(outcomes[i].error) << i << ": " << outcomes[i].error.value_or("");
    // As BIGINT: Firebird 4 sums BIGINTs (CHAR_LENGTH of a BLOB) as INT128.
    EXPECT_EQ(database->column("SELECT CAST(SUM(CHAR_LENGTH(X)) AS BIGINT) FROM T"),
              std::vector<std::string>{std::to_string(7 * 20000 + 40000 + 28)});
}

TEST_P(Batch, AFailedRowsMessageIsTheOneItGivesAlone)
{
    // Rows that fail for a few reasons, first in their block (which fails
    // as a whole) and under a later row's handler. Firebird 4 hands the
    // handler the whole message; Firebird 3 only its code.
    database->exec({
        "CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20) UNIQUE, "
        "Q INTEGER CHECK (Q > 0))",
        "CREATE EXCEPTION E_REFUSED 'fila rechazada'",
        "CREATE TRIGGER K_BI FOR K BEFORE INSERT AS BEGIN IF (NEW.ID = 99) THEN "
        "EXCEPTION E_REFUSED 'no se admite la fila ' || NEW.ID; END",
        "INSERT INTO K VALUES (1, 'Caf\xE9', 1)",
    });
    struct Case
    {
        const char *name;
        std::string failing;
        std::string ok; // {} stands for the row's number
    };
    const std::string insertK = "INSERT INTO K(ID,N,Q) VALUES (";
    // Each failing row breaks one rule and nothing else: the first repeats key 1 but brings a new
    // name, the second repeats the name under a new key. The updates work on the row with ID 1
    // that the setup inserted, and their good rows set Q to a positive number, which the check
    // allows.
    const Case cases[] = {
        {"primary key", insertK + "'1','b','1');", insertK + "'{}','n{}','1');"},
        {"unique text", insertK + "'5','Caf\xE9','1');", insertK + "'{}','n{}','1');"},
        {"exception of a trigger", insertK + "'99','c','1');", insertK + "'{}','n{}','1');"},
        {"check on insert", insertK + "'6','d','0');", insertK + "'{}','n{}','1');"},
        {"check on update", "UPDATE K SET Q='0' WHERE ID='1';",
         "UPDATE K SET Q='{}' WHERE ID='1';"},
    };
    bool wholeMessages = connection.engineMajorVersion() >= 4;
    // Starts above 99, the key the trigger refuses, and grows through all cases, so good rows do
    // not clash with one another or with the failing ones.
    int next = 100;
    for (const Case &c : cases) {
        // Position 0 fails the block as a whole, as its first row has no handler; position 2 fails
        // inside the handler of a later row.
        for (size_t at : {0, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", row " + std::to_string(at));
            std::vector<std::string> list;
            for (size_t i = 0; i < 4; ++i) {
                std::string row = i == at ? c.failing : c.ok;
                // Replaces every mark in the row, as the inserts have two: '{}','n{}' becomes
                // '100','n100'. The failing row has none.
                for (size_t mark; (mark = row.find("{}")) != std::string::npos;)
                    row.replace(mark, 2, std::to_string(next));
                ++next;
                list.push_back(row);
            }
            std::vector<StatementOutcome> outcomes = run(list);
            // Proves that a block was really used. It has to stand before the next call of run(),
            // which sets the count anew.
            EXPECT_GE(batched, 2);
            // The same statement on its own gives the message to compare with. It can be repeated
            // because a failed statement leaves nothing behind.
            std::optional<std::string> alone = run({c.failing}, false)[0].error;
            ASSERT_TRUE(alone);
            for (size_t i = 0; i < list.size(); ++i)
                EXPECT_EQ(outcomes[i].error.has_value(), i == at) << i;
            ASSERT_TRUE(outcomes[at].error);
            // On Firebird 3 a handler knows just the error code, so for a later row the test looks
            // for the sentence that says so instead of the full message.
            if (wholeMessages || at == 0)
                EXPECT_EQ(*outcomes[at].error, *alone);
            else
                EXPECT_NE(outcomes[at].error->find("dentro de un bloque el servidor da el c"),
                          std::string::npos)
                    << *outcomes[at].error;
        }
    }
    // The setup row plus four insert cases, two positions and three good rows each: 1 + 4 * 2 * 3
    // = 25. The updates add none.
    EXPECT_EQ(database->column("SELECT COUNT(*) FROM K"), std::vector<std::string>{"25"});
}

TEST(BlockMessage, LosesTheBlocksPlaceAndJoinsLinesAsTheClientDoes)
{
    // The last line, the place in the block, is cut off because a statement run alone would not
    // have it. The lines after the first get the dash the client puts before them, except the
    // second "At" line, which continues the trace begun by the one above.
    EXPECT_EQ(messageOutsideBlock("exception 1\nE_X\nno\nAt procedure 'P' line: 2, col: 3\n"
                                  "At trigger 'T' line: 1, col: 7\nAt block line: 3, col: 8"),
              "exception 1\n-E_X\n-no\n-At procedure 'P' line: 2, col: 3\n"
              "At trigger 'T' line: 1, col: 7");
    EXPECT_EQ(messageOutsideBlock("violation\nAt block line: 12, col: 1"), "violation");
    // Cut short: the place is not there.
    EXPECT_EQ(messageOutsideBlock("violation\nProblematic key value is (\"ID\" = 1)"),
              std::nullopt);
    // With the place removed nothing would be left, so there is no message to give.
    EXPECT_EQ(messageOutsideBlock("At block line: 3, col: 8"), std::nullopt);
}

// The lambda names the two variants, so a failure report tells which connection was in use.
INSTANTIATE_TEST_SUITE_P(, Batch, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Server" : "Embedded"; });

TEST(BatchedImport, OverTheNetworkLogsEachFailingRowAsItStands)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase database(schema, true);
    std::string content;
    // The seventeenth line repeats key 3; the update added below finds no row. That makes 41
    // statements, one failed and one unchanged.
    for (int i = 0; i < 40; ++i)
        content += insert(i == 16 ? 3 : i) + "\r\n";
    content += "UPDATE T SET V='u' WHERE ID='99';\r\n";
    std::string path = database.dir().file("data.vmd").string();
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the import reads it. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << content;

    db::Transaction transaction(database.connection());
    db::Statement statement(transaction);
    TTableExporter exporter;
    exporter.SQL = &statement;
    test::TestPrompts files;
    files.file = path;
    std::string errorLog = database.dir().file("error.log").string();
    ImportResult result;
    RunImport(exporter, files, errorLog, &result);

    // One refused row does not hold back the others: the import still commits.
    EXPECT_TRUE(result.committed);
    EXPECT_EQ(result.statements, 41);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.unchanged, 1);
    EXPECT_GT(result.batched, 0);
    std::stringstream log;
    log << std::ifstream(errorLog, std::ios::binary).rdbuf();
    // The log counts lines from zero, so 16 is the seventeenth line, and the warning for the last
    // statement says 40.
    EXPECT_TRUE(log.str().starts_with("Error en l\xEDnea (16): ")) << log.str();
    // The failing statement is logged as the file had it, not as the block with parameters that
    // carried it, and the warning follows in file order.
    EXPECT_NE(log.str().find("::\r\n" + insert(3) +
                             "\r\nAviso en l\xEDnea (40)::\r\n"
                             "UPDATE T SET V='u' WHERE ID='99';\r\n"),
              std::string::npos)
        << log.str();
    // The row failed under a later row's handler: Firebird 4 tells it whole.
    const char *told = database.connection().engineMajorVersion() >= 4
                           ? "Problematic key value is (\"ID\" = 3)"
                           : "dentro de un bloque el servidor da el c";
    EXPECT_NE(log.str().find(told), std::string::npos) << log.str();
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM T"), std::vector<std::string>{"39"});
}

// A cancel that comes while a block's later row runs, under its handler,
// still ends the run.
TEST(BatchCancel, ACancelInsideABlockEndsTheRun)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    // The trigger keeps the server busy on row 3, so that the cancel arrives while that row is
    // running. Being the fourth of its block, the row runs under a handler.
    test::TempDatabase database({"CREATE TABLE L (ID INTEGER NOT NULL PRIMARY KEY)",
                                 "CREATE TRIGGER L_LENTA FOR L BEFORE INSERT AS DECLARE J INTEGER; "
                                 "BEGIN IF (NEW.ID = 3) THEN BEGIN J = 0; "
                                 "WHILE (J < 50000000) DO J = J + 1; END END"},
                                true);
    db::Connection connection;
    connection.setDatabaseName(database.name());
    openImportConnection(connection);
    db::Transaction transaction(connection);
    db::Statement statement(transaction);
    StatementRunner runner(statement);
    transaction.start();
    int64_t reported = 0;
    BatchedStatements batches(statement, runner, true,
                              [&](const FileStatement &, const StatementOutcome &) { ++reported; });
    // Makes the eight rows one block; in smaller blocks row 3 might come first, where there is no
    // handler.
    batches.setMaxRows(8);
    // The cancel has to come from a second thread, since this one is waiting for the server. The
    // half second lets the block reach the slow row.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        connection.cancelOperation();
    });
    // WHEN ANY also catches a cancel, and the block would then report it like a row that failed.
    // The run must end with Interrupted all the same, not go on row by row.
    EXPECT_THROW(
        {
            for (int i = 0; i < 8; ++i)
                batches.run({i, i, "INSERT INTO L(ID) VALUES ('" + std::to_string(i) + "');"});
            batches.finish();
        },
        Interrupted);
    // The thread uses the local connection, and destroying a std::thread that was not joined would
    // end the program.
    canceller.join();
    transaction.rollback();
}
