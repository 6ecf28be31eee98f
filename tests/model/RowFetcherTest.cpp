// The export's fetch thread on a real embedded database: rows arrive in order whatever the
// batches, a stop while the thread waits for room ends it, and a failure part-way comes
// after the rows fetched before it.
#include "model/RowFetcher.h"
#include "support/TempDatabase.h"

#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dravel;

namespace {

// More rows than the fetcher hands over and lets wait at once (batches of 1,024, six of
// them), so that it fills up and has to wait for the reader.
constexpr int tableRows = 12000;

class RowFetcherTest : public testing::Test
{
protected:
    RowFetcherTest() : database({"CREATE TABLE T (N INTEGER NOT NULL PRIMARY KEY)"})
    {
        // 0 to 11999: hundreds times a hundred.
        database.exec("INSERT INTO T (N) WITH RECURSIVE D AS (SELECT 0 AS X FROM RDB$DATABASE "
                      "UNION ALL SELECT X + 1 FROM D WHERE X < 119) "
                      "SELECT A.X * 100 + B.X FROM D A CROSS JOIN D B WHERE B.X < 100");
    }

    // A transaction begun after the rows went in, so that it sees them.
    db::Query &open(const std::string &select)
    {
        transaction = std::make_unique<db::Transaction>(database.connection());
        query = std::make_unique<db::Query>(*transaction);
        query->setSql(select);
        query->open();
        return *query;
    }

    test::TempDatabase database;
    std::unique_ptr<db::Transaction> transaction;
    std::unique_ptr<db::Query> query;
};

} // namespace

TEST_F(RowFetcherTest, EveryRowArrivesOnceInOrder)
{
    db::Query &query = open("SELECT N FROM T ORDER BY N");
    RowFetcher fetcher(query);
    const RowFetcher::Row *row = nullptr;
    int64_t expected = 0;
    while (fetcher.next(row))
        ASSERT_EQ(query.value(*row, 0).integerValue(), expected++);
    EXPECT_EQ(expected, tableRows);
    EXPECT_FALSE(fetcher.next(row));
}

TEST_F(RowFetcherTest, StoppingWhileTheThreadWaitsForRoomEndsIt)
{
    db::Query &query = open("SELECT N FROM T ORDER BY N");
    {
        RowFetcher fetcher(query);
        const RowFetcher::Row *row = nullptr;
        ASSERT_TRUE(fetcher.next(row));
        EXPECT_EQ(query.value(*row, 0).integerValue(), 0);
        // The thread fills every waiting batch and then waits for the reader, who leaves:
        // the end of the fetcher must end the thread (a hang fails on the test's time limit).
    }
    // The cursor and the transaction are the caller's again.
    query.close();
    transaction->commit();
}

TEST_F(RowFetcherTest, AFailureAfterSeveralBatchesComesAfterTheRowsBeforeIt)
{
    // Division by zero at N = 3000: two full batches and part of a third arrive first.
    db::Query &query = open("SELECT N, 1 / (N - 3000) FROM T ORDER BY N");
    RowFetcher fetcher(query);
    const RowFetcher::Row *row = nullptr;
    int64_t rows = 0;
    try {
        while (fetcher.next(row))
            ASSERT_EQ(query.value(*row, 0).integerValue(), rows++);
        ADD_FAILURE() << "the failure never came";
    } catch (const Error &failure) {
        EXPECT_NE(std::string(failure.what()).find("divide by zero"), std::string::npos)
            << failure.what();
    }
    EXPECT_EQ(rows, 3000);
}
