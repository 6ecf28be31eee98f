#include "model/ValueText.h"
#include "support/TempDatabase.h"

#include "db/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dravel;

namespace {

double at(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
          unsigned second = 0)
{
    return encodeDateTime(DateTimeParts{year, month, day, hour, minute, second});
}

} // namespace

TEST(ValueText, TextForms)
{
    struct Case
    {
        Value value;
        std::string text;
    };
    const Case cases[] = {
        {Value(), ""},
        {Value::null(), ""},
        {Value::text("O'Brien "), "O'Brien "},
        {Value::integer(-9223372036854775807 - 1), "-9223372036854775808"},
        {Value::boolean(true), "True"},
        {Value::boolean(false), "False"},
        {Value::real(3.5), "3,5"},
        {Value::real(0.1 + 0.2), "0,30000000000000004"},
        {Value::real(1e20), "1e+20"},
        {Value::real(-0.0001), "-0,0001"},
        {Value::real(123456789.0), "123456789"},
        {Value::single(0.1f), "0,1"},
        {Value::decimal(-1250, 2), "-12,5"},
        {Value::dateTime(at(2023, 12, 31)), "31/12/2023"},
        {Value::dateTime(at(2023, 1, 2, 3, 4, 5)), "02/01/2023 03:04:05"},
        {Value::dateTime(at(1899, 12, 30, 18, 45)), "30/12/1899 18:45:00"},
        {Value::dateTime(at(1800, 6, 1, 12)), "01/06/1800 12:00:00"},
        {Value::dateTime(encodeDateTime({2023, 12, 31, 23, 59, 59, 999, 6})),
         "31/12/2023 23:59:59.9996"},
        {Value::dateTime(encodeDateTime({2023, 12, 31, 0, 0, 0, 250})), "31/12/2023 00:00:00.250"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(valueToText(c.value), c.text) << c.text;
}

TEST(ValueText, NumbersAndDatesReadBackFromTheirText)
{
    const double numbers[] = {0.1,  1.0 / 3, -2.5e-300, 1.7976931348623157e308, 5e-324, 1e21,
                              1e-7, 123.456, -0.0};
    for (double number : numbers) {
        std::string text = valueToText(Value::real(number));
        EXPECT_EQ(valueToDouble(Value::text(text)), number) << text;
    }
    const double dates[] = {at(2023, 12, 31),
                            at(2023, 12, 31, 23, 59, 59),
                            at(1, 1, 1),
                            at(9999, 12, 31, 23, 59, 59),
                            at(1800, 6, 1, 12),
                            at(1899, 12, 30, 0, 0, 1),
                            encodeDateTime({2023, 12, 31, 23, 59, 59, 999, 6})};
    for (double date : dates) {
        std::string text = valueToText(Value::dateTime(date));
        EXPECT_EQ(valueToDateTime(Value::text(text)), date) << text;
    }
}

TEST(ValueText, TextsConvertWithTheRegionalSettings)
{
    EXPECT_EQ(valueToInteger(Value::text(" 42 ")), 42);
    EXPECT_EQ(valueToInteger(Value::text("+7")), 7);
    EXPECT_EQ(valueToInteger(Value::text("2,5")), 2); // rounded half to even
    EXPECT_EQ(valueToInteger(Value::text("3,5")), 4);
    EXPECT_EQ(valueToInteger(Value::text("-9223372036854775808")),
              std::numeric_limits<int64_t>::min());
    EXPECT_EQ(valueToDouble(Value::text("1,5")), 1.5);
    EXPECT_EQ(valueToDouble(Value::text("-1,5E+3")), -1500);
    EXPECT_TRUE(valueToBoolean(Value::text("true")));
    EXPECT_FALSE(valueToBoolean(Value::text("FALSE")));
    EXPECT_TRUE(valueToBoolean(Value::text("-1")));
    EXPECT_FALSE(valueToBoolean(Value::text("0")));
    EXPECT_EQ(valueToDateTime(Value::text("1/2/2023")), at(2023, 2, 1));
    EXPECT_EQ(valueToDateTime(Value::text("31/12/2023 18:45")), at(2023, 12, 31, 18, 45));
    EXPECT_EQ(valueToDateTime(Value::text("18:45:05")), at(1899, 12, 30, 18, 45, 5));
    EXPECT_EQ(valueToDateTime(Value::text("01/01/2000 00:00:00.5")),
              encodeDateTime(DateTimeParts{2000, 1, 1, 0, 0, 0, 500}));
    EXPECT_EQ(valueToDateTime(Value::text("31/12/2023 23:59:59.9996")),
              encodeDateTime(DateTimeParts{2023, 12, 31, 23, 59, 59, 999, 6}));
    EXPECT_FALSE(parseDateTime("31/12/2023 23:59:59.99961"));
}

TEST(ValueText, OtherKindsConvert)
{
    EXPECT_EQ(valueToInteger(Value::real(2.5)), 2);
    EXPECT_EQ(valueToInteger(Value::boolean(true)), 1);
    EXPECT_EQ(valueToInteger(Value()), 0);
    EXPECT_EQ(valueToInteger(Value::dateTime(at(2000, 1, 1, 18))), 36527);
    EXPECT_EQ(valueToDouble(Value::integer(3)), 3.0);
    EXPECT_EQ(valueToDouble(Value::decimal(1250, 2)), 12.5);
    EXPECT_TRUE(valueToBoolean(Value::integer(2)));
    EXPECT_FALSE(valueToBoolean(Value()));
    EXPECT_EQ(valueToDateTime(Value::integer(36526)), at(2000, 1, 1));
    EXPECT_EQ(valueToDateTime(Value::real(0.5)), at(1899, 12, 30, 12));
}

TEST(ValueText, ConversionsThatCannotBeMadeThrow)
{
    const Value notIntegers[] = {Value::text(""),    Value::text("abc"),
                                 Value::text("1.5"), Value::text("9223372036854775808"),
                                 Value::text("nan"), Value::null(),
                                 Value::real(1e19),  Value::real(NAN)};
    for (const Value &v : notIntegers)
        EXPECT_THROW(valueToInteger(v), Error) << ::testing::PrintToString(v);

    const Value notNumbers[] = {Value::text(""),      Value::text("1.5"),   Value::text("inf"),
                                Value::text("1e999"), Value::text("1,2,3"), Value::null()};
    for (const Value &v : notNumbers)
        EXPECT_THROW(valueToDouble(v), Error) << ::testing::PrintToString(v);

    const Value notBooleans[] = {Value::text(""), Value::text("yes"), Value::null()};
    for (const Value &v : notBooleans)
        EXPECT_THROW(valueToBoolean(v), Error) << ::testing::PrintToString(v);

    const Value notDates[] = {Value::text(""),
                              Value::text("31/02/2023"),
                              Value::text("12/31/2023"),
                              Value::text("1/1/23"),
                              Value::text("01/01/2023 24:00"),
                              Value::text("01/01/2023 10"),
                              Value::text("10:60"),
                              Value::null(),
                              Value::boolean(true),
                              Value::real(1e10),
                              Value::real(NAN),
                              Value::real(-1e10)};
    for (const Value &v : notDates)
        EXPECT_THROW(valueToDateTime(v), Error) << ::testing::PrintToString(v);

    EXPECT_THROW(valueToText(Value::dateTime(NAN)), Error);
}

TEST(ValueText, ErrorsNameTheText)
{
    try {
        valueToInteger(Value::text("abc"));
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "'abc' no es un valor entero v\xE1lido");
    }
}
