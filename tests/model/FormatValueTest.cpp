/*
 * Checks the literals that values take in exported SQL, and that the import can read them back
 * without loss. Two tables of cases fix the exact text, first from the value alone, then with the
 * column type, which settles how a date-time is written. The last test sends thousands of
 * generated numbers and times through literalText and the typed readers and expects the same value
 * again. A change to either side has to keep that round trip.
 */
#include "model/ValueText.h"

#include "db/DateTime.h"
#include "db/TypedText.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace dravel;

TEST(FormatValue, WritesEachKindAsItsLiteral)
{
    auto at = [](DateTimeParts p) { return Value::dateTime(encodeDateTime(p)); };
    struct Case
    {
        Value value;
        const char *literal;
    };
    // An unset Value() gives an empty text, and only Value::null() gives NULL. 9007199254740993 is
    // 2^53 + 1, which a double can't hold, so integers must not pass through one. 1.1f has to be
    // written from the float: widened to a double it would read 1.10000002384185791. decimal(1250,
    // 2) is 12.50 and loses its last zero.
    const Case cases[] = {
        {Value::null(), "NULL"},
        {Value(), "''"},
        {Value::text(""), "''"},
        {Value::text("O'Brien"), "'O''Brien'"},
        {Value::text("a\r\nb"), "'a\r\nb'"},
        {Value::integer(-42), "'-42'"},
        {Value::integer(9007199254740993LL), "'9007199254740993'"},
        {Value::boolean(true), "'True'"},
        {Value::boolean(false), "'False'"},
        // Numbers read back as the same value; up to four decimals they look
        // as a rounded picture would.
        {Value::real(2.0), "'2'"},
        {Value::real(0.5), "'0.5'"},
        {Value::real(-0.5), "'-0.5'"},
        {Value::real(1234567.25), "'1234567.25'"},
        {Value::real(1250.5), "'1250.5'"},
        {Value::real(3.14159), "'3.14159'"},
        {Value::real(0.1 + 0.2), "'0.30000000000000004'"},
        {Value::real(1e300), "'1e+300'"},
        {Value::real(1.5e-10), "'1.5e-10'"},
        {Value::single(1.1f), "'1.1'"},
        {Value::decimal(1250, 2), "'12.5'"},
        {Value::decimal(-5, 3), "'-0.005'"},
        {Value::decimal(1200, 0), "'1200'"},
        {at({2023, 12, 31, 0, 0, 0, 0}), "'12/31/2023'"},
        {at({1899, 12, 30, 0, 0, 0, 0}), "'12/30/1899'"},
        {at({1899, 12, 30, 13, 45, 10, 0}), "'13:45:10.000'"},
        {at({1899, 12, 30, 13, 45, 10, 250}), "'13:45:10.250'"},
        {at({2023, 12, 31, 13, 45, 10, 0}), "'12/31/2023 13:45:10.000'"},
        {at({2021, 3, 16, 10, 5, 0, 7}), "'03/16/2021 10:05:00.007'"},
        {at({1850, 1, 2, 6, 0, 0, 0}), "'01/02/1850 06:00:00.000'"},
        // Never rounded: the fourth digit where the database has one.
        {at({2023, 12, 31, 23, 59, 59, 999, 6}), "'12/31/2023 23:59:59.9996'"},
        {at({2023, 12, 31, 0, 0, 0, 0, 1}), "'12/31/2023 00:00:00.0001'"},
        {Value::timeOfDay(encodeDateTime({1899, 12, 30, 23, 59, 59, 999, 9})), "'23:59:59.9999'"},
        // A TIME column at midnight stays a time, where a day count alone
        // would read as the date 12/30/1899.
        {Value::timeOfDay(0.0), "'00:00:00.000'"},
        {Value::timeOfDay(0.5), "'12:00:00.000'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatValue(c.value), c.literal) << c.literal;
}

TEST(FormatValue, ADateTimeTakesTheFormOfItsColumnType)
{
    auto at = [](DateTimeParts p) { return Value::dateTime(encodeDateTime(p)); };
    struct Case
    {
        Value value;
        Temporal temporal;
        const char *literal;
    };
    // A timestamp at exact midnight is written as a date alone, but one ten-thousandth of a second
    // later it needs the time as well: '12/30/1899' against '12/30/1899 00:00:00.0001'. A Time
    // column keeps its time even at midnight.
    const Case cases[] = {
        // Day zero with a time: a program keeping a time of day in a
        // TIMESTAMP stores exactly this, and the date must stay.
        {at({1899, 12, 30, 12, 0, 0, 0}), Temporal::Timestamp, "'12/30/1899 12:00:00.000'"},
        {at({1899, 12, 30, 0, 0, 0, 0, 1}), Temporal::Timestamp, "'12/30/1899 00:00:00.0001'"},
        {at({1899, 12, 30, 0, 0, 0, 0}), Temporal::Timestamp, "'12/30/1899'"},
        {at({1899, 12, 29, 12, 0, 0, 0}), Temporal::Timestamp, "'12/29/1899 12:00:00.000'"},
        {at({1, 1, 1, 0, 0, 0, 0, 1}), Temporal::Timestamp, "'01/01/0001 00:00:00.0001'"},
        {at({9999, 12, 31, 23, 59, 59, 999, 9}), Temporal::Timestamp, "'12/31/9999 23:59:59.9999'"},
        {at({1899, 12, 30, 0, 0, 0, 0}), Temporal::Date, "'12/30/1899'"},
        {at({1899, 12, 29, 0, 0, 0, 0}), Temporal::Date, "'12/29/1899'"},
        {at({2023, 12, 31, 0, 0, 0, 0}), Temporal::Date, "'12/31/2023'"},
        {at({1899, 12, 30, 12, 0, 0, 0}), Temporal::Time, "'12:00:00.000'"},
        {at({1899, 12, 30, 0, 0, 0, 0}), Temporal::Time, "'00:00:00.000'"},
        // Other kinds ignore it.
        {Value::text("0.5"), Temporal::Timestamp, "'0.5'"},
        {Value::null(), Temporal::Date, "NULL"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatValue(c.value, c.temporal), c.literal) << c.literal;
}

TEST(FormatValue, DoublesQuotes)
{
    // Only the inner quotes are doubled, with none put around: two before the "a" become four, and
    // the one after it becomes two.
    EXPECT_EQ(DoubleQuotes("''a'"), "''''a''");
    EXPECT_EQ(DoubleQuotes(""), "");
}

// What an export writes, the import reads back into the very value it came
// from: the literal's pictures and the import's typed readers must agree.
TEST(FormatValue, LiteralsReadBackExactlyByTheImportsReaders)
{
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double d;
        // Random bits taken as a double reach very small, very large and negative numbers alike;
        // NaN and the infinities are left out below.
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d))
            continue;
        auto read = db::readApproximate(literalText(Value::real(d)));
        ASSERT_TRUE(read) << literalText(Value::real(d));
        // Comparing the bytes also tells -0.0 from 0.0, which == would take as equal.
        EXPECT_EQ(std::memcmp(&*read, &d, sizeof d), 0) << literalText(Value::real(d));
        float f;
        uint32_t half = static_cast<uint32_t>(bits);
        std::memcpy(&f, &half, sizeof f);
        if (std::isfinite(f)) {
            EXPECT_EQ(db::readSingle(literalText(Value::single(f))), f);
        }
    }
    // The ends of the 64-bit range show that reading doesn't overflow on the way. Zeros dropped in
    // the text come back through the scale: -1250 at scale 2 is written -12.5 and read as -1250
    // again.
    for (int64_t unscaled : {INT64_MIN, int64_t{-1250}, int64_t{0}, int64_t{7}, INT64_MAX})
        for (int scale : {0, 2, 4, 18})
            EXPECT_EQ(db::readScaled(literalText(Value::decimal(unscaled, scale)), scale),
                      unscaled)
                << unscaled << " at scale " << scale;
    // Day counts from 1/1/0001 to 31/12/9999 at ten-thousandths of a second.
    std::uniform_int_distribution<int32_t> day(-693593, 2958465);
    // A day has 24 * 3600 * 10000 = 864000000 ten-thousandths of a second, so this is the last one
    // before midnight.
    std::uniform_int_distribution<uint32_t> time(0, 863999999);
    for (int i = 0; i < 5000; ++i) {
        int32_t date = toFirebirdDate(day(random));
        // Every third value is an exact midnight, which chance would hardly ever hit and where the
        // text leaves the time out.
        uint32_t tenThousandths = i % 3 == 0 ? 0 : time(random);
        // Before day zero the time counts away from zero: 06:00 on day -2 is -2 - 0.25 = -2.25.
        // Adding it instead would give -1.75, which is 18:00 on day -1.
        double value = fromFirebirdDate(date) + fromFirebirdTime(tenThousandths) *
                                                    (fromFirebirdDate(date) < 0 ? -1 : 1);
        Value stamp = Value::dateTime(value);
        auto read = db::readTimestamp(literalText(stamp, Temporal::Timestamp));
        ASSERT_TRUE(read) << literalText(stamp, Temporal::Timestamp);
        // The expected parts are taken from value itself, so the comparison is about the text and
        // not about how the double was put together.
        EXPECT_EQ(read->date, toFirebirdDate(value)) << literalText(stamp, Temporal::Timestamp);
        EXPECT_EQ(read->time, toFirebirdTime(value)) << literalText(stamp, Temporal::Timestamp);
        EXPECT_EQ(db::readDate(literalText(stamp, Temporal::Date)), toFirebirdDate(value));
        // A time of day is made from the fraction alone, without a day count, so it can be
        // compared with the number drawn.
        EXPECT_EQ(db::readTime(literalText(Value::timeOfDay(fromFirebirdTime(tenThousandths)),
                                           Temporal::Time)),
                  tenThousandths);
    }
}
