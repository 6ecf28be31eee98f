/*
 * Runs queries against a temporary database and checks what each column type becomes as a Value:
 * texts and text blobs in Windows-1252, binary data byte for byte, numbers without loss, dates as
 * day counts. A query belongs to a transaction, gets its SQL, is opened and then stands on its
 * first row, from which values are read by index or name until eof() after next().
 */
#include "support/TempDatabase.h"

#include "db/DateTime.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

struct Row
{
    std::vector<Value> values;
};

// Reads the current row right after open() without asking eof(), so the SQL must yield at least
// one row. The values are collected before the query and its transaction end with this scope.
std::vector<Value> firstRow(test::TempDatabase &database, const std::string &sql)
{
    db::Transaction transaction(database.connection());
    db::Query query(transaction);
    query.setSql(sql);
    query.open();
    std::vector<Value> values;
    for (int i = 0; i < query.fieldCount(); ++i)
        values.push_back(query.value(i));
    return values;
}

} // namespace

TEST(Query, TellsNullFromEmptyAndKeepsTexts)
{
    test::TempDatabase database({
        "CREATE TABLE T (A VARCHAR(10), B VARCHAR(10), C CHAR(4), "
        "D VARCHAR(10) CHARACTER SET WIN1252, E VARCHAR(10) CHARACTER SET UTF8, "
        "F VARCHAR(4) CHARACTER SET OCTETS, G CHAR(3) CHARACTER SET UTF8)",
        // Texts are Windows-1252; the Cyrillic letter comes in as UTF-8 bytes.
        "INSERT INTO T VALUES ('', NULL, 'ab', '\xD1" "and\xFA', _UTF8 x'D09661', x'00FF', '\xE9')",
    });
    auto row = firstRow(database, "SELECT A, B, C, D, E, F, G FROM T");
    EXPECT_EQ(row[0], Value::text(""));
    EXPECT_TRUE(row[1].isNull());
    // CHAR columns come with their padding: 'ab' in a CHAR(4) keeps two blanks.
    EXPECT_EQ(row[2], Value::text("ab  "));
    EXPECT_EQ(row[3], Value::text("\xD1" "and\xFA"));
    // A character Windows-1252 cannot hold arrives as "?", the read goes on.
    EXPECT_EQ(row[4], Value::text("?a"));
    EXPECT_EQ(row[5], Value::text(std::string("\x00\xFF", 2)));
    // The padding counts characters, not UTF-8 bytes: one letter and two blanks fill the CHAR(3),
    // though the letter takes two bytes in UTF-8.
    EXPECT_EQ(row[6], Value::text("\xE9  "));
}

TEST(Query, DeliversNumbersExactly)
{
    test::TempDatabase database({
        "CREATE TABLE N (S SMALLINT, I INTEGER, B BIGINT, N92 NUMERIC(9,2), N184 NUMERIC(18,4), "
        "D DOUBLE PRECISION, F FLOAT, BO BOOLEAN)",
        "INSERT INTO N VALUES (-7, 2147483647, 9007199254740993, -12.50, 123456789012.3456, "
        "3.14159, 1.1, TRUE)",
    });
    auto row = firstRow(database, "SELECT * FROM N");
    EXPECT_EQ(row[0], Value::integer(-7));
    EXPECT_EQ(row[1], Value::integer(2147483647));
    // This is 2 to the 53rd plus 1, the first whole number a double cannot hold; a detour through
    // double would end in 992.
    EXPECT_EQ(row[2], Value::integer(9007199254740993LL));
    // A decimal is its digits and a scale: -12.50 is -1250 at scale 2.
    EXPECT_EQ(row[3], Value::decimal(-1250, 2));
    EXPECT_EQ(Value::decimalText(row[4].decimalValue()), "123456789012.3456");
    EXPECT_EQ(row[5], Value::real(3.14159));
    // FLOAT is compared as a float, since 1.1f widened to double is no longer equal to 1.1.
    EXPECT_EQ(row[6], Value::single(1.1f));
    EXPECT_EQ(row[7], Value::boolean(true));
}

TEST(Query, DeliversDatesAsDayCounts)
{
    test::TempDatabase database({
        "CREATE TABLE D (DA DATE, TI TIME, TS TIMESTAMP, Z DATE)",
        "INSERT INTO D VALUES ('2023-12-31', '13:45:10.250', '2023-12-31 13:45:10.250', "
        "'1899-12-30')",
    });
    auto row = firstRow(database, "SELECT * FROM D");
    DateTimeParts date{2023, 12, 31, 0, 0, 0, 0};
    DateTimeParts time{1899, 12, 30, 13, 45, 10, 250};
    DateTimeParts stamp{2023, 12, 31, 13, 45, 10, 250};
    EXPECT_EQ(row[0].dateTimeValue(), 45291.0);
    EXPECT_EQ(decodeDateTime(row[0].dateTimeValue()), date);
    // A TIME has no date, so it is a bare fraction of day 0 and decodes to 30/12/1899.
    EXPECT_LT(row[1].dateTimeValue(), 1.0);
    EXPECT_EQ(decodeDateTime(row[1].dateTimeValue()), time);
    EXPECT_EQ(decodeDateTime(row[2].dateTimeValue()), stamp);
    // Day 0 is a real date and must not be confused with NULL.
    EXPECT_EQ(row[3], Value::dateTime(0.0));
}

TEST(Query, ReadsTextAndBinaryBlobs)
{
    test::TempDatabase database({
        "CREATE TABLE B (T BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, U BLOB SUB_TYPE TEXT, "
        "X BLOB SUB_TYPE BINARY, N BLOB SUB_TYPE TEXT, I INTEGER)",
        "INSERT INTO B VALUES ('l\xEDnea 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'O''Brien', "
        "_UTF8 x'D096C3A9', x'00010280FF', NULL, 1)",
    });
    db::Transaction transaction(database.connection());
    db::Query query(transaction);
    query.setSql("SELECT T, U, X, N, I FROM B");
    query.open();
    EXPECT_TRUE(query.isBlob(0));
    EXPECT_TRUE(query.isBlob(2));
    EXPECT_FALSE(query.isBlob(4));
    EXPECT_EQ(query.value("T"), Value::text("l\xEDnea 1\r\nO'Brien"));
    // D0 96 is a Cyrillic letter without a place in Windows-1252, hence "?"; C3 A9 becomes the
    // single byte E9.
    EXPECT_EQ(query.value("U"), Value::text("?\xE9"));
    // The length is given because the data begins with a zero byte, where a plain literal would
    // end.
    EXPECT_EQ(query.value("X"), Value::text(std::string("\x00\x01\x02\x80\xFF", 5)));
    EXPECT_TRUE(query.value("N").isNull());
    EXPECT_THROW(query.value("NOPE"), Error);
}

TEST(Query, StreamsRowsAndCountsThemApart)
{
    test::TempDatabase database({"CREATE TABLE R (I INTEGER)"});
    for (int i = 0; i < 5; ++i)
        database.exec("INSERT INTO R VALUES (" + std::to_string(i) + ")");
    db::Transaction transaction(database.connection());
    db::Query query(transaction);
    query.setSql("SELECT I FROM R WHERE I >= 1 ORDER BY I");
    // Of the rows 0 to 4 the condition leaves four. Counting comes before open() and must take no
    // row away from the loop below.
    EXPECT_EQ(query.countRows(), 4);
    std::vector<int64_t> seen;
    for (query.open(); !query.eof(); query.next())
        seen.push_back(query.value(0).integerValue());
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(query.fieldName(0), "I");
    // The unquoted column name is stored as "I" and the lookup respects letter case. An unknown
    // name gives -1 here, whereas value() throws for one.
    EXPECT_EQ(query.fieldIndex("i"), -1);
}

TEST(Query, ReportsTheServersMessage)
{
    test::TempDatabase database;
    db::Transaction transaction(database.connection());
    db::Query query(transaction);
    query.setSql("SELECT X FROM MISSING_TABLE");
    try {
        query.open();
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("MISSING_TABLE"), std::string::npos) << e.what();
    }
}
