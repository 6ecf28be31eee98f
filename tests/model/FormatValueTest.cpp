#include "model/ValueText.h"

#include "db/DateTime.h"

#include <gtest/gtest.h>

using namespace dravel;

TEST(FormatValue, WritesEachKindAsItsLiteral)
{
    auto at = [](DateTimeParts p) { return Value::dateTime(encodeDateTime(p)); };
    struct Case
    {
        Value value;
        const char *literal;
    };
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
    EXPECT_EQ(DoubleQuotes("''a'"), "''''a''");
    EXPECT_EQ(DoubleQuotes(""), "");
}
