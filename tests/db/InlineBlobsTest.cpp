/*
 * Checks how wide a BLOB column may travel inside its rows, and that BLOBs read that way keep
 * their values. The first test gives length statistics to chooseInlineBytes and needs no database.
 * The second stores the same rows in an embedded and a served database, reads both through
 * ownSetRows and takes the embedded result as the expected one; it is skipped without the private
 * server.
 */
#include "support/TempDatabase.h"

#include "db/InlineBlobs.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

struct WidthCase
{
    const char *what;
    int64_t rows;
    // The counters overlap, since a BLOB longer than 1024 is also longer than 64 and 256. In the
    // 20 KB case the same 100 BLOBs appear in all five, which leaves 900 of the 1,000 at 64 or
    // less.
    db::BlobLengths lengths; // present, longest, longer than 64, 256, 1024, 4096, 16384
    unsigned expected;
};

} // namespace

TEST(InlineBlobs, ChoosesTheWidthThatMakesFewestRoundTrips)
{
    // The answer is either the longest length (26, 20,000), a limit that leaves a few BLOBs to be
    // opened (64), or 0 to leave the column a BLOB. With ten long ones among 100,000, a width of
    // 30,000 would save ten openings but widen every row.
    const WidthCase cases[] = {
        {"short notes in one row of ten travel whole", 50'000, {5'000, 26, {0, 0, 0, 0, 0}}, 26},
        {"no BLOB at all: nothing to inline", 1'000, {0, 0, {0, 0, 0, 0, 0}}, 0},
        {"every BLOB beyond a VARCHAR stays one",
         1'000,
         {1'000, 100'000, {1'000, 1'000, 1'000, 1'000, 1'000}},
         0},
        {"a tenth of 20 KB ones: still cheaper inside the rows",
         1'000,
         {1'000, 20'000, {100, 100, 100, 100, 100}},
         20'000},
        {"ten long ones among 100,000 tiny: those ten are opened",
         100'000,
         {100'000, 30'000, {10, 10, 10, 10, 10}},
         64},
    };
    for (const WidthCase &c : cases) {
        std::vector<unsigned> widths =
            db::chooseInlineBytes(c.rows, 250, db::maxInlineBytes, {c.lengths});
        ASSERT_EQ(widths.size(), 1u);
        EXPECT_EQ(widths[0], c.expected) << c.what;
    }
    // Two columns share the row: the budget bounds each.
    db::BlobLengths small{1'000, 100, {1, 0, 0, 0, 0}};
    // The longest, 100, does not fit in 80, so the width falls to 64 and the one longer BLOB is
    // left to be opened. Both columns get 64 although together they make 128: the 80 is not
    // divided between them.
    EXPECT_EQ(db::chooseInlineBytes(1'000, 250, 80, {small, small}),
              (std::vector<unsigned>{64, 64}));
}

namespace {

const std::initializer_list<std::string> blobSchema = {
    "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, T BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
    "W BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, X BLOB SUB_TYPE BINARY, V VARCHAR(10))",
};

// Short, empty, NULL and long BLOBs (longer than any VARCHAR), text with
// characters of several bytes and every byte of a binary one.
std::vector<std::string> blobRows()
{
    // Row 2 holds empty values and row 3 NULLs, which must stay distinct after the trip. LPAD
    // fills an empty string up to 40,000 characters, beyond the 32,765 bytes a VARCHAR can hold,
    // so row 4 cannot travel inside its row as the short ones do.
    std::vector<std::string> rows = {
        "INSERT INTO B VALUES (1, 'Ελλάδα 😀 O''Brien', CAST(x'D1818D9D27' AS BLOB SUB_TYPE TEXT "
        "CHARACTER SET WIN1252), x'00FF0D0A27', 'a')",
        "INSERT INTO B VALUES (2, '', '', x'', '')",
        "INSERT INTO B (ID) VALUES (3)",
        "INSERT INTO B (ID, T, X) VALUES (4, LPAD('', 40000, 'ñ'), LPAD('', 40000, x'C3'))",
    };
    std::string everyByte;
    // Two hex digits for each byte, high half first: 201 gives 12 and 9, so "C9". The literal ends
    // up with 512 digits.
    for (int b = 0; b < 256; ++b) {
        const char *hex = "0123456789ABCDEF";
        everyByte += hex[b / 16];
        everyByte += hex[b % 16];
    }
    rows.push_back("INSERT INTO B (ID, X, W) VALUES (5, x'" + everyByte + "', 'x')");
    for (int i = 6; i < 40; ++i)
        rows.push_back("INSERT INTO B (ID, T) VALUES (" + std::to_string(i) + ", 'nota " +
                       std::to_string(i) + "')");
    // Stored last, sorted first: the wrapped query keeps the order it asks for.
    rows.push_back("INSERT INTO B (ID, T) VALUES (0, 'la última')");
    return rows;
}

// Runs the select on a new connection with character set None and returns every row in the order
// fetched. The two optional results are asked for after prepare and before open; a caller that
// passes no pointer skips that call.
std::vector<std::vector<Value>> ownSetRows(const std::string &database, const std::string &select,
                                           int64_t *counted = nullptr, int *inlined = nullptr)
{
    db::Connection connection;
    connection.setDatabaseName(database);
    connection.setCharacterSet(db::Connection::CharacterSet::None);
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql(select);
    query.prepare();
    if (counted)
        *counted = query.countRows();
    if (inlined)
        *inlined = query.inlinedBlobs();
    std::vector<std::vector<Value>> rows;
    // One QueryRow is reused for the whole result, so a value or NULL left over from the previous
    // row would show as a mismatch below.
    db::QueryRow copy;
    for (query.open(); !query.eof(); query.next()) {
        // Both ways of reading a row give the same values.
        query.readRow(copy);
        std::vector<Value> row;
        for (int i = 0; i < query.fieldCount(); ++i) {
            EXPECT_EQ(query.value(copy, i), query.value(i)) << query.fieldName(i);
            EXPECT_EQ(query.isNull(copy, i), query.value(i).isNull()) << query.fieldName(i);
            row.push_back(query.value(i));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

TEST(InlineBlobs, BlobsOverTheServerArriveAsTheEmbeddedEngineReadsThem)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase embedded(blobSchema);
    test::TempDatabase served(blobSchema, true);
    for (test::TempDatabase *database : {&embedded, &served}) {
        // This connection closes at the end of each turn, before ownSetRows opens its own.
        db::Connection own;
        own.setDatabaseName(database->name());
        own.setCharacterSet(db::Connection::CharacterSet::None);
        test::execute(own, blobRows());
    }
    struct Case
    {
        const char *select;
        int inlined; // -1: either way
    };
    // The count is of result columns, not of BLOBs: T, W and X make 3 in the first query, where ID
    // and V do not count, and T selected twice makes 2.
    for (const Case &c : {
             Case{"SELECT ID, T, W, X, V FROM B ORDER BY ID", 3},
             // Names that repeat, a filter, and a statement the wrapping may not suit.
             Case{"SELECT T, T, ID FROM B WHERE ID > 2 OR ID = 0 ORDER BY ID", 2},
             Case{"SELECT X, T, ID FROM B ORDER BY ID DESC", 2},
             Case{"WITH R AS (SELECT * FROM B) SELECT X, ID FROM R ORDER BY ID", -1},
         }) {
        const char *select = c.select;
        int64_t counted = 0;
        int inlined = 0;
        auto expected = ownSetRows(embedded.name(), select);
        auto actual = ownSetRows(served.name(), select, &counted, &inlined);
        // countRows ran before the fetch, so it has to agree with the rows that really arrived.
        EXPECT_EQ(counted, static_cast<int64_t>(actual.size())) << select;
        if (c.inlined >= 0) {
            EXPECT_EQ(inlined, c.inlined) << select;
        }
        ASSERT_EQ(actual.size(), expected.size()) << select;
        EXPECT_EQ(actual, expected) << select;
    }
}
