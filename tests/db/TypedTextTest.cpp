/*
 * Pins the strict readers that turn text into the database's own numbers, dates and times. A
 * reader gives a value only when the whole text has the expected form and fits the target type;
 * otherwise it gives nullopt, so stray blanks, signs or missing digits are never skipped over.
 */
#include "db/TypedText.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

using namespace dravel::db;

// What the server makes of the same texts is checked against the server
// itself in the import's tests; these pin the forms read and refused.
TEST(TypedText, ReadsExactNumbersAtTheirScaleOrNotAtAll)
{
    // The value is the number without its point, filled up to the scale: "12.5" at scale 2 is
    // 1250. The limits apply after scaling, so 92233720368547758.07 just reaches INT64_MAX and one
    // hundredth more is refused.
    const struct
    {
        const char *text;
        int scale;
        std::optional<int64_t> value;
    } cases[] = {
        {"12.5", 2, 1250},
        {"-0.05", 2, -5},
        {"007", 0, 7},
        {"-0", 0, 0},
        {"9223372036854775807", 0, INT64_MAX},
        {"-9223372036854775808", 0, INT64_MIN},
        {"92233720368547758.07", 2, INT64_MAX},
        {"9223372036854775808", 0, std::nullopt},
        {"92233720368547758.08", 2, std::nullopt},
        {"1.234", 2, std::nullopt}, // the server rounds it: its own reading
        {"1.", 2, std::nullopt},
        {".5", 2, std::nullopt},
        {"+1", 0, std::nullopt},
        {" 1", 0, std::nullopt},
        {"1e3", 0, std::nullopt},
        {"1-", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"-", 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readScaled(c.text, c.scale), c.value) << c.text << " at scale " << c.scale;
}

TEST(TypedText, ReadsPlainDecimalNumbersOnly)
{
    EXPECT_EQ(readApproximate("-2.5e-3"), -0.0025);
    EXPECT_EQ(readApproximate("1E+2"), 100.0);
    EXPECT_EQ(readSingle("3.4028235e38"), 3.4028235e38f);
    for (const char *text : {"inf", "nan", "0x10", "1e", "1.", ".5", "+1", "1 ", "1e400", "1,5"})
        EXPECT_EQ(readApproximate(text), std::nullopt) << text;
    // A double could hold this, but the largest float is about 3.4e38.
    EXPECT_EQ(readSingle("1e39"), std::nullopt);
}

TEST(TypedText, ReadsDatesAndTimesInTheDatabasesUnits)
{
    // Days since 17/11/1858; ten-thousandths of a second since midnight.
    EXPECT_EQ(readDate("11/17/1858"), 0);
    // Day 0 of the day counts used elsewhere is day 15018 here.
    EXPECT_EQ(readDate("12/30/1899"), 15018);
    EXPECT_EQ(readDate("2/3/2024"), 60343);
    EXPECT_EQ(readDate("01/01/0001"), -678575);
    // A day has 864000000 units, and this is the last of them.
    EXPECT_EQ(readTime("23:59:59.9999"), 863999999u);
    // 9:05:01.5 is 32701.5 seconds, times 10000. The hour may have one digit; the minutes may not,
    // as "1:2:03" below shows.
    EXPECT_EQ(readTime("9:05:01.5"), 327015000u);
    EXPECT_EQ(readTime("00:00:00"), 0u);
    auto stamp = readTimestamp("12/30/1899 12:00:00.0001");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->date, 15018);
    EXPECT_EQ(stamp->time, 432000001u);
    // A timestamp without a time means midnight.
    EXPECT_EQ(readTimestamp("12/30/1899")->time, 0u);
    // 1900 was no leap year, and a year needs all four digits.
    for (const char *text : {"02/29/1900", "02/30/2024", "13/01/2024", "12/31/99", "00/10/2024",
                             "2024-01-31", "31.01.2024", "01/01/0000", "1/1/2024 "})
        EXPECT_EQ(readDate(text), std::nullopt) << text;
    for (const char *text : {"24:00:00", "12:60:00", "12:00:60", "12:00", "12:00:00.12345",
                             "12:00:00.", "1:2:03"})
        EXPECT_EQ(readTime(text), std::nullopt) << text;
    for (const char *text : {"12/31/2023  13:45:10", "12/31/2023T13:45:10", "12/31/2023 13:45",
                             "13:45:10"})
        EXPECT_EQ(readTimestamp(text), std::nullopt) << text;
}
