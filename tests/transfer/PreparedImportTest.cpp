#include "support/TempDatabase.h"

#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "transfer/BatchedStatements.h"
#include "transfer/BlobParameters.h"
#include "transfer/Runs.h"
#include "transfer/StatementRunner.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace dravel;

namespace {

// One column for each type under test. All but ID accept null, so an INSERT can name the key and a
// single other column.
const std::initializer_list<std::string> schema = {
    "CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, B BIGINT, N NUMERIC(9,2), "
    "N6 NUMERIC(18,6), D DOUBLE PRECISION, F FLOAT, C CHAR(4), V VARCHAR(60), DA DATE, TI TIME, "
    "TS TIMESTAMP, BO BOOLEAN, T BLOB SUB_TYPE TEXT, X BLOB SUB_TYPE BINARY, "
    "O CHAR(4) CHARACTER SET OCTETS, OV VARCHAR(8) CHARACTER SET OCTETS)",
};

// A value written into a column. Every statement takes the prepared path,
// its values bound as parameters, and fails where the statement as written
// fails.
struct Assignment
{
    const char *column;
    std::string literal;
};

const std::vector<Assignment> assignments = {
    {"V", "''"},
    {"V", "NULL"},
    {"V", "'O''Brien '' '''"},
    {"V", "':V: :NAME: ::BLOB::''x'''"},
    {"V", "'l\xEDnea\r\ndos\ntres\rcuatro'"},
    {"V", "'\xD1\xFA \x80 and'"},
    {"V", "12.50"},
    {"V", "'" + std::string(61, 'x') + "'"}, // too long: fails either way
    {"C", "'ab'"},
    {"C", "'abcde'"},
    {"S", "'-32768'"},
    {"S", "'32768'"},
    {"S", "'x'"},
    {"S", "''"},
    {"B", "'9007199254740993'"},
    {"B", "-9223372036854775807"}, // more digits than a prepared number takes
    {"N", "'12.345'"},
    {"N", "12.345"},
    {"N", "-0.005"},
    {"N", "+7"},
    {"N", "'1.5e3'"},
    {"N", "123456789012.5"},
    {"N6", "123456789012.345678"},
    {"D", "'-1.5E+300'"},
    {"D", "'0.30000000000000004'"},
    {"D", "0.30000000000000004"},
    {"D", "0.1"},
    {"D", "'1e400'"},
    {"F", "'1.1'"},
    {"F", "16777217"},
    {"DA", "'12/30/1899'"},
    {"DA", "'02/29/2024'"},
    {"DA", "'2023-12-31'"},
    {"TI", "'13:45:10.250'"},
    {"TI", "'13:45:10.1234'"},
    {"TI", "'23:59:59.9999'"},
    {"TS", "'12/30/1899'"},
    {"TS", "'12/31/2023 13:45:10.250'"},
    {"TS", "'12/31/2023 13:45:10.1234'"},
    {"TS", "'13:45'"},
    // Texts read into the column's own type must land as the server reads them.
    {"B", "'-9223372036854775808'"},
    {"B", "'9223372036854775808'"},
    {"S", "'007'"},
    {"S", "'-0'"},
    {"S", "' 7'"},
    {"S", "'+7'"},
    {"N", "'-0.00'"},
    {"N", "'7.'"},
    {"N", "'.5'"},
    {"D", "'-0'"},
    {"D", "'1.7976931348623157e308'"},
    {"D", "'123456789.12345678'"},
    {"D", "'inf'"},
    {"F", "'1.17549435e-38'"},
    {"DA", "'2/3/2024'"},
    {"DA", "'01/01/0001'"},
    {"DA", "'12/31/9999'"},
    {"DA", "'02/29/1900'"},
    {"DA", "'02/30/2024'"},
    {"DA", "'12/31/99'"},
    {"TI", "'00:00:00.0001'"},
    {"TI", "'9:05:01.5'"},
    {"TI", "'13:45:10'"},
    {"TI", "'24:00:00'"},
    {"TS", "'01/01/0001 00:00:00.0001'"},
    {"TS", "'12/31/9999 23:59:59.9999'"},
    {"TS", "'2/3/2024 9:05:01.12'"},
    {"TS", "'12/31/2023  13:45:10'"},
    {"TS", "'12/31/2023 13:45:60'"},
    {"BO", "'True'"},
    {"BO", "'False'"},
    {"BO", "'maybe'"},
    {"T", "::BLOB::''"},
    {"T", "::BLOB::'It''s :V: ::BLOB::''y'''"},
    {"T", "::BLOB::'two\r\nlines\n'"},
    {"T", "::BLOB::'\xD1\xFA \x80 and'"},
    {"T", "::BLOB::'" + std::string(40000, 'b') + "'"}, // longer than a text parameter
    {"T", "'a plain literal'"},
    {"X", std::string("::BLOB::'\0\xFF\r\n''\0'", 14)},
    {"O", "'a\xFF'"},
    {"OV", "'\x01\xFE'"},
};

// Comparisons in a WHERE part: the row matched (or not) is the same.
const std::vector<std::string> conditions = {
    "ID='1'",    "ID='001'", "ID=' 1'",   "ID='1.0'",   "ID='1.4'",        "ID='x'",
    "ID=NULL",   "ID=1",     "V=''",      "C='ab  '",   "DA='12/30/1899'", "D='2.5'",
    "BO='True'", "T='x'",    "N='12.35'", "N='12.350'", "N='-0.01'",       "N=' 1'",
};

// A failure's message may differ: a literal the server cannot convert fails
// the statement as written when it is prepared, a parameter when it runs.
struct Outcome
{
    bool failed = false;
    std::string message;
    std::optional<uint64_t> changed;
    // A value its column cannot take fails its statement, also where the
    // statement as written would have found no row to put it in.
    bool operator==(const Outcome &o) const
    {
        return (failed == o.failed && changed == o.changed) ||
               (failed && o.changed == std::optional<uint64_t>(0));
    }
};

// GoogleTest finds this through the argument's type and uses it to print outcomes that differ.
void PrintTo(const Outcome &o, std::ostream *out)
{
    *out << (o.failed ? "failed: " + o.message
                      : "changed " + (o.changed ? std::to_string(*o.changed) : "-"));
}

std::vector<std::string> statements()
{
    std::vector<std::string> list;
    for (size_t i = 0; i < assignments.size(); ++i) {
        const Assignment &a = assignments[i];
        std::string id = "'" + std::to_string(i) + "'";
        list.push_back("INSERT INTO K(ID," + std::string(a.column) + ") VALUES (" + id + "," +
                       a.literal + ");");
        list.push_back("UPDATE K SET " + std::string(a.column) + "=" + a.literal +
                       " WHERE ID=" + id + ";");
    }
    for (const auto &condition : conditions)
        list.push_back("UPDATE K SET S='5' WHERE " + condition + ";");
    // The merge form: inserts, then updates the row it inserted.
    for (const char *value : {"'m'", "'n'"})
        list.push_back("UPDATE OR INSERT INTO K(ID,V) VALUES ('5000'," + std::string(value) +
                       ") MATCHING (ID);");
    return list;
}

// Reads through a transaction of its own, so the changes to be compared must be committed first.
// Sorting by ID puts the rows of both databases in the same order.
std::vector<std::vector<Value>> allRows(db::Connection &connection)
{
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql("SELECT * FROM K ORDER BY ID");
    std::vector<std::vector<Value>> rows;
    for (query.open(); !query.eof(); query.next()) {
        rows.emplace_back();
        for (int i = 0; i < query.fieldCount(); ++i)
            rows.back().push_back(query.value(i));
    }
    return rows;
}

// Both databases hold the same rows, value for value.
void expectSameRows(db::Connection &expectedConnection, db::Connection &actualConnection)
{
    auto expected = allRows(expectedConnection);
    auto actual = allRows(actualConnection);
    // Stops this function when the counts differ, since the loop uses one index for both lists.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(actual[r], expected[r]) << "row " << r;
}

// Turns a run into a value that can be compared. When run() throws an Error, changed is never
// assigned and stays empty. Exceptions of other types pass through.
template <class Run> Outcome outcomeOf(Run run)
{
    Outcome outcome;
    try {
        outcome.changed = run();
    } catch (const Error &e) {
        outcome.failed = true;
        outcome.message = e.what();
    }
    return outcome;
}

// The reference the other paths are measured against. The SQL is set anew on each call, and just
// the literals marked ::BLOB:: become parameters.
std::optional<uint64_t> runAsWritten(db::Statement &statement, const std::string &text)
{
    statement.close();
    BlobBoundStatement bound = bindBlobLiterals(text);
    statement.setSql(bound.sql);
    // Parameter names count from 1, so blobs[0] is bound to BLOB1.
    for (size_t k = 0; k < bound.blobs.size(); ++k)
        statement.setParamText("BLOB" + std::to_string(k + 1), bound.blobs[k]);
    statement.execute();
    return statement.updatedRows();
}

// The parameter is the character set of both databases.
class BothPaths : public testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(BothPaths, PreparedShapesLeaveWhatTheStatementsAsWrittenLeave)
{
    test::TempDatabase asWritten(schema, false, GetParam());
    test::TempDatabase prepared(schema, false, GetParam());
    asWritten.exec(
        "INSERT INTO K(ID,V,C,DA,D,BO) VALUES (1000,'','ab','12/30/1899',2.5,TRUE)");
    prepared.exec("INSERT INTO K(ID,V,C,DA,D,BO) VALUES (1000,'','ab','12/30/1899',2.5,TRUE)");
    db::Connection slowConnection, fastConnection;
    slowConnection.setDatabaseName(asWritten.name());
    fastConnection.setDatabaseName(prepared.name());
    openImportConnection(slowConnection);
    openImportConnection(fastConnection);
    {
        db::Transaction slowTransaction(slowConnection), fastTransaction(fastConnection);
        db::Statement slow(slowTransaction), fast(fastTransaction);
        StatementRunner runner(fast);
        std::vector<std::string> list = statements();
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string &text = list[i];
            Outcome expected = outcomeOf([&] { return runAsWritten(slow, text); });
            int64_t before = runner.preparedRuns();
            Outcome actual = outcomeOf([&] { return runner.run(text); });
            EXPECT_EQ(actual, expected) << text;
            EXPECT_EQ(runner.preparedRuns() > before, !actual.failed) << text;
        }
        slowTransaction.commit();
        fastTransaction.commit();
    }
    expectSameRows(slowConnection, fastConnection);
}

// The same bytes, among them accented letters and \x80, run against a database in each character
// set.
INSTANTIATE_TEST_SUITE_P(, BothPaths, testing::Values("WIN1252", "UTF8"));

namespace {

// Character set of the database, and whether the batches' side runs on the
// private server (as imports over the network do) or embedded.
class Batches : public testing::TestWithParam<std::tuple<const char *, bool>>
{
};

// The same statements with those of one shape next to each other, as an
// export writes them, so that they travel in blocks; among them rows that
// fail and UPDATEs that change nothing.
std::vector<std::string> groupedStatements()
{
    // Even positions in the list are the INSERTs of the assignments and odd ones their UPDATEs.
    // All INSERTs go first, so the rows exist by the time the UPDATEs look for them. Conditions
    // and merges keep their place at the end.
    std::vector<std::string> inserts, updates, list = statements();
    for (size_t i = 0; i < 2 * assignments.size(); ++i)
        (i % 2 == 0 ? inserts : updates).push_back(list[i]);
    inserts.insert(inserts.end(), updates.begin(), updates.end());
    inserts.insert(inserts.end(), list.begin() + 2 * assignments.size(), list.end());
    return inserts;
}

} // namespace

TEST_P(Batches, LeaveWhatTheStatementsAsWrittenLeave)
{
    // Without a server address the server variants are skipped and the embedded ones still run.
    auto [characterSet, overServer] = GetParam();
    if (overServer && test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    // The reference side stays embedded in every variant; only the batched side follows
    // overServer.
    test::TempDatabase asWritten(schema, false, characterSet);
    test::TempDatabase batched(schema, overServer, characterSet);
    db::Connection slowConnection, fastConnection;
    slowConnection.setDatabaseName(asWritten.name());
    fastConnection.setDatabaseName(batched.name());
    openImportConnection(slowConnection);
    openImportConnection(fastConnection);
    std::vector<std::string> list = groupedStatements();
    {
        db::Transaction slowTransaction(slowConnection), fastTransaction(fastConnection);
        db::Statement slow(slowTransaction), fast(fastTransaction);
        std::vector<Outcome> expected;
        for (const std::string &text : list)
            expected.push_back(outcomeOf([&] { return runAsWritten(slow, text); }));

        StatementRunner runner(fast);
        // Sized in advance because outcomes arrive through the callback and are stored by the
        // statement's index, not in the order of the calls.
        std::vector<Outcome> actual(list.size());
        // The callback turns a StatementOutcome into the Outcome used for the reference, with an
        // absent error as an empty message. It refers to actual, which therefore has to outlive
        // batches.
        BatchedStatements batches(fast, runner, true,
                                  [&](const FileStatement &statement, const StatementOutcome &o) {
                                      Outcome &outcome = actual.at(statement.index);
                                      outcome.failed = o.error.has_value();
                                      outcome.message = o.error.value_or("");
                                      outcome.changed = o.changed;
                                  });
        // A low limit makes the blocks fill up during the test: the eight INSERTs into V that open
        // the list cannot fit into one block of four.
        batches.setMaxRows(4);
        for (size_t i = 0; i < list.size(); ++i)
            batches.run({static_cast<int64_t>(i), static_cast<int64_t>(i), list[i]});
        // Must come before the outcomes are compared, as rows may still be waiting in a block that
        // is not full.
        batches.finish();
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(actual[i], expected[i]) << list[i];
        // Guards against passing without batches, which would happen if the statements all fell
        // back to running one by one.
        EXPECT_GT(batches.batchedRuns(), 16);
        slowTransaction.commit();
        fastTransaction.commit();
    }
    expectSameRows(slowConnection, fastConnection);
}

// Four variants: two character sets, each embedded and over the server.
INSTANTIATE_TEST_SUITE_P(, Batches,
                         testing::Combine(testing::Values("WIN1252", "UTF8"), testing::Bool()));

// The server's own reading of a text is a unit in the last place off for
// many doubles (about a quarter of random 17-digit ones) and refuses some
// very small ones, so the shortest texts an export writes would not bring
// back the values they came from. Read by us, each lands as the nearest
// double or float to its text, and a key compared with such a text finds
// the row that holds that value.
TEST(PreparedPath, ApproximateNumbersLandAsTheNearestValueToTheirText)
{
    test::TempDatabase database(schema);
    db::Connection connection;
    connection.setDatabaseName(database.name());
    openImportConnection(connection);
    // Each pair is a text for D and one for F. Among them are the ends of the ranges: 4.9e-324 and
    // 1.4e-45 are the smallest positive double and float, 1.7976931348623157e308 and 3.4028235e38
    // the largest. The pair of -0 checks that the sign is kept.
    const std::vector<std::pair<const char *, const char *>> numbers = {
        {"-254224.60108763038", "1.1"},  {"1.5e-300", "3.4028235e38"},
        {"1.3319833887266533e-297", "1.4e-45"}, {"4.9e-324", "-1.17549435e-38"},
        {"1.7976931348623157e308", "16777216"}, {"-0", "-0"},
    };
    {
        db::Transaction transaction(connection);
        db::Statement statement(transaction);
        StatementRunner runner(statement);
        for (size_t i = 0; i < numbers.size(); ++i)
            runner.run("INSERT INTO K(ID,D,F) VALUES ('" + std::to_string(i) + "','" +
                       numbers[i].first + "','" + numbers[i].second + "');");
        // The key comparison must find row 0 alone, which holds the double nearest to this text.
        EXPECT_EQ(runner.run("UPDATE K SET S='5' WHERE D='-254224.60108763038';"), 1u);
        // The six INSERTs and this UPDATE, seven in all, must have taken the prepared path, or the
        // test would be checking the server's reading instead.
        EXPECT_EQ(runner.preparedRuns(), static_cast<int64_t>(numbers.size()) + 1);
        transaction.commit();
    }
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql("SELECT D, F FROM K ORDER BY ID");
    size_t row = 0;
    for (query.open(); !query.eof(); query.next(), ++row) {
        ASSERT_LT(row, numbers.size());
        double d = 0;
        float f = 0;
        // from_chars gives the value nearest to the text whatever the locale, which makes it the
        // reference for what was stored.
        std::from_chars(numbers[row].first, numbers[row].first + strlen(numbers[row].first), d);
        std::from_chars(numbers[row].second, numbers[row].second + strlen(numbers[row].second), f);
        double storedD = query.value(0).doubleValue();
        float storedF = query.value(1).singleValue();
        // Compares bits, because == would take -0 and 0 for equal.
        EXPECT_EQ(std::memcmp(&storedD, &d, sizeof d), 0) << numbers[row].first;
        EXPECT_EQ(std::memcmp(&storedF, &f, sizeof f), 0) << numbers[row].second;
    }
    // The loop only checks the rows it meets, so this catches rows that are absent.
    EXPECT_EQ(row, numbers.size());
}

// A cancel that reaches a statement on the prepared path ends the run: the
// statement is not run again as written.
TEST(PreparedPath, CancelledStatementIsNotRunAgain)
{
    // The trigger counts to fifty million to keep the INSERT busy in the server long enough for
    // the cancel to reach it while it runs.
    test::TempDatabase database({"CREATE TABLE L (ID INTEGER NOT NULL PRIMARY KEY)",
                                 "CREATE TRIGGER L_LENTA FOR L BEFORE INSERT AS DECLARE J INTEGER; "
                                 "BEGIN J = 0; WHILE (J < 50000000) DO J = J + 1; END"});
    db::Transaction transaction(database.connection());
    db::Statement statement(transaction);
    StatementRunner runner(statement);
    transaction.start();
    // The cancel has to come from another thread, as run() blocks this one. The wait of half a
    // second gives the statement time to start.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        database.connection().cancelOperation();
    });
    // If the statement were run again as written after the cancel, it could finish and nothing
    // would be thrown.
    EXPECT_THROW(runner.run("INSERT INTO L(ID) VALUES ('1');"), Interrupted);
    // The thread uses the database's connection, so it is joined before the transaction is rolled
    // back.
    canceller.join();
    // A statement that was interrupted does not count as a prepared run.
    EXPECT_EQ(runner.preparedRuns(), 0);
    transaction.rollback();
}
