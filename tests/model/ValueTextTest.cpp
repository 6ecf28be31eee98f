/*
 * Pins down how values turn into text and back under the regional settings: a decimal comma,
 * day/month/year dates and messages in Spanish. The first tests cover free conversion between
 * kinds, where a value that cannot be converted throws. The later ones cover filter bounds, where
 * the field's type code decides how a text is read, and the check that a minimum does not lie
 * above its maximum. Nothing here opens a database; the support header is of use for its PrintTo,
 * which makes values readable in failures.
 */
#include "model/ValueText.h"
#include "support/TempDatabase.h"

#include "db/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dravel;

namespace {

// Builds the date-time number the conversions work with. The time defaults to midnight, and
// fractions of a second are left out, so cases that need them call encodeDateTime directly.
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
    // Reals get as many digits as they need to be told apart: 0.1 + 0.2 takes seventeen, while the
    // single 0.1f stays "0,1" and does not show the digits it gains when widened to double. A
    // decimal is its integer over a power of ten, so (-1250, 2) is -12.50 and loses the last zero.
    // A time of midnight is dropped, unless a fraction follows: 250 ms after midnight writes the
    // time in full. The lowest integer is written as a subtraction because its digits alone do not
    // fit a signed literal.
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
    // Includes the largest finite double and the smallest positive one, the ends where a text with
    // too few digits would overflow or fall to zero.
    const double numbers[] = {0.1,  1.0 / 3, -2.5e-300, 1.7976931348623157e308, 5e-324, 1e21,
                              1e-7, 123.456, -0.0};
    for (double number : numbers) {
        std::string text = valueToText(Value::real(number));
        // Compared exactly, with no tolerance: the text has to bring back the same double.
        EXPECT_EQ(valueToDouble(Value::text(text)), number) << text;
    }
    // Spans years 1 to 9999 and both sides of day zero, 30/12/1899. Dates before it are negative
    // numbers, where the day and the time of day are easily combined with the wrong sign.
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

// Blanks around a number and a leading plus are accepted. "1/2/2023" is the first of February, a
// time alone falls on 30/12/1899, and ".5" after the seconds is half a second, 500 ms and not 5. A
// text that is a number counts as true when it is not zero.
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
    // Four decimals of a second are the limit: a fifth makes the parse give nothing, rather than a
    // rounded time.
    EXPECT_FALSE(parseDateTime("31/12/2023 23:59:59.99961"));
}

TEST(ValueText, OtherKindsConvert)
{
    EXPECT_EQ(valueToInteger(Value::real(2.5)), 2);
    EXPECT_EQ(valueToInteger(Value::boolean(true)), 1);
    // An empty Value converts to 0, and to false below, while Value::null() throws in the next
    // test: the two are not interchangeable.
    EXPECT_EQ(valueToInteger(Value()), 0);
    // 1 January 2000 is day 36526, so 18:00 makes it 36526.75, which rounds up to the next day.
    EXPECT_EQ(valueToInteger(Value::dateTime(at(2000, 1, 1, 18))), 36527);
    EXPECT_EQ(valueToDouble(Value::integer(3)), 3.0);
    EXPECT_EQ(valueToDouble(Value::decimal(1250, 2)), 12.5);
    EXPECT_TRUE(valueToBoolean(Value::integer(2)));
    EXPECT_FALSE(valueToBoolean(Value()));
    EXPECT_EQ(valueToDateTime(Value::integer(36526)), at(2000, 1, 1));
    // The fraction is the part of the day that has passed, so 0.5 is noon of day zero.
    EXPECT_EQ(valueToDateTime(Value::real(0.5)), at(1899, 12, 30, 12));
}

TEST(ValueText, ConversionsThatCannotBeMadeThrow)
{
    // The dot is not the decimal sign, so "1.5" is refused and not read as 1,5 or 15.
    // 9223372036854775808 is one more than an int64 holds, and 1e19 is beyond it as well; both
    // must throw, not wrap round.
    const Value notIntegers[] = {Value::text(""),    Value::text("abc"),
                                 Value::text("1.5"), Value::text("9223372036854775808"),
                                 Value::text("nan"), Value::null(),
                                 Value::real(1e19),  Value::real(NAN)};
    for (const Value &v : notIntegers)
        EXPECT_THROW(valueToInteger(v), Error) << ::testing::PrintToString(v);

    // "inf" and "1e999" are refused so that no infinity comes out of a text, whether spelled out
    // or reached by overflow.
    const Value notNumbers[] = {Value::text(""),      Value::text("1.5"),   Value::text("inf"),
                                Value::text("1e999"), Value::text("1,2,3"), Value::null()};
    for (const Value &v : notNumbers)
        EXPECT_THROW(valueToDouble(v), Error) << ::testing::PrintToString(v);

    const Value notBooleans[] = {Value::text(""), Value::text("yes"), Value::null()};
    for (const Value &v : notBooleans)
        EXPECT_THROW(valueToBoolean(v), Error) << ::testing::PrintToString(v);

    // Each text breaks a single rule: a day the month lacks, a month 31, a two-digit year, hour
    // 24, an hour without minutes, minute 60. The reals are days, and 1e10 of them lie far outside
    // years 1 to 9999, which end before day three million.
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
    // A try block instead of EXPECT_THROW, because the message itself is compared. FAIL() is
    // reached if nothing is thrown. The \xE1 is the Windows-1252 byte of the accented letter.
    try {
        valueToInteger(Value::text("abc"));
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "'abc' no es un valor entero v\xE1lido");
    }
}

// The one reader of bound texts: what the builder writes for each field
// type, old files' forms, and what must be refused rather than guessed.
TEST(ValueText, BoundTextsReadIntoTheKindOfTheirField)
{
    struct Case
    {
        uint8_t type;
        const char *text;
        // Empty when the text must be refused.
        std::optional<Value> read;
    };
    const double day0 = at(1899, 12, 30);
    // A date field takes a time only if it is midnight, and a time field takes a date only if it
    // is 30/12/1899, so nothing the user wrote is silently lost. Type 8 refuses "1.5", but type 37
    // keeps it as text for the server; with a comma, type 37 also gives a decimal, "-0,000125"
    // being -125 with six decimals. For type 49 a day/month/year date is rewritten as
    // year-month-day and the zone stays as it was.
    const Case cases[] = {
        {3, "42", Value::integer(42)},
        {25, "-9223372036854775808", Value::integer(-9223372036854775807 - 1)},
        {3, "2,5", std::nullopt},
        {3, "siete", std::nullopt},
        {6, "1,25", Value::real(1.25)},
        {6, "1.25", std::nullopt}, // a "." may be a thousands separator
        {5, "True", Value::boolean(true)},
        {5, "false", Value::boolean(false)},
        {5, "s\xED", std::nullopt},
        {9, "15/06/2023", Value::dateTime(at(2023, 6, 15))},
        {9, "15/06/2023 00:00:00", Value::dateTime(at(2023, 6, 15))},
        {9, "15/06/2023 10:00:00", std::nullopt},
        {9, "31/02/2023", std::nullopt},
        {10, "09:30:21", Value::timeOfDay(at(1899, 12, 30, 9, 30, 21))},
        // What earlier builders wrote for a time.
        {10, "30/12/1899 09:30:21.321",
         Value::timeOfDay(encodeDateTime({1899, 12, 30, 9, 30, 21, 321}))},
        {10, "30/12/1899", Value::timeOfDay(day0)},
        {10, "15/06/2023 09:30:21", std::nullopt},
        {10, "25:61", std::nullopt},
        {11, "15/06/2023 14:10:00", Value::dateTime(at(2023, 6, 15, 14, 10))},
        {11, "15/06/2023", Value::dateTime(at(2023, 6, 15))},
        {11, "14:10:00", Value::dateTime(at(1899, 12, 30, 14, 10))},
        {11, "31/02/2023 25:99", std::nullopt},
        {1, "O'Brien", Value::text("O'Brien")},
        // NUMERIC and DECIMAL bounds are exact numbers, read like others.
        {8, "1,5", Value::decimal(15, 1)},
        {37, "-0,000125", Value::decimal(-125, 6)},
        {8, "1.500,5", std::nullopt},
        {8, "1234567890123456789", std::nullopt}, // more digits than NUMERIC holds
        // The wide exact numbers of code 37 keep their digits as the server
        // reads them; the zoned times of code 49 their zone.
        {37, " 1,5 ", Value::decimal(15, 1)},
        {37, "1.5", Value::text("1.5")},
        {37, "-170141183460469231731687303715884105728",
         Value::text("-170141183460469231731687303715884105728")},
        {37, "1E-398", Value::text("1E-398")},
        {37, "-Infinity", Value::text("-Infinity")},
        {37, "NaN", Value::text("NaN")},
        {37, "", Value::text("")},
        {37, "1,5,0", std::nullopt},
        {37, "1e", std::nullopt},
        {37, "doce", std::nullopt},
        {49, "31/12/2023 23:59:59.9999 Europe/Madrid",
         Value::text("2023-12-31 23:59:59.9999 Europe/Madrid")},
        {49, "2023-12-31 10:00 +05:30", Value::text("2023-12-31 10:00 +05:30")},
        {49, "23:59:59.9999 Europe/Madrid", Value::text("23:59:59.9999 Europe/Madrid")},
    };
    for (const Case &c : cases) {
        std::optional<Value> read = readBound(c.text, c.type);
        EXPECT_EQ(read, c.read) << int(c.type) << " " << c.text;
        if (read) {
            // A bare "14:10:00" gives a time of day for type 10 but a full date-time on 30/12/1899
            // for type 11, so the mark is checked apart from the value.
            EXPECT_EQ(read->isTimeOfDay(), c.type == 10) << c.text;
        } else {
            // Both readers must agree on what is refused: readBound answers with an empty
            // optional, boundFromText throws.
            EXPECT_THROW(boundFromText(c.text, c.type), Error) << c.text;
        }
    }
}

// Every bound an editor gives is written so that the reader gives it back.
TEST(ValueText, WrittenBoundsReadBackForTheirField)
{
    struct Case
    {
        uint8_t type;
        Value bound;
        const char *text;
    };
    // Midnight shows why a time of day is a kind of its own: it writes "00:00:00", while a
    // date-time at midnight writes just its date.
    const Case cases[] = {
        {3, Value::integer(-12), "-12"},
        {6, Value::real(0.25), "0,25"},
        {8, Value::decimal(15, 1), "1,5"},
        {5, Value::boolean(true), "True"},
        {9, Value::dateTime(at(2023, 6, 15)), "15/06/2023"},
        {10, Value::timeOfDay(at(1899, 12, 30, 9, 30, 21)), "09:30:21"},
        {10, Value::timeOfDay(at(1899, 12, 30)), "00:00:00"},
        {11, Value::dateTime(at(2023, 6, 15, 14, 10)), "15/06/2023 14:10:00"},
    };
    for (const Case &c : cases) {
        const std::string text = valueToText(c.bound);
        EXPECT_EQ(text, c.text);
        // An empty optional does not equal any value, so a text the reader refuses fails here too.
        EXPECT_EQ(readBound(text, c.type), c.bound) << text;
    }
}

TEST(ValueText, ReversedBounds)
{
    struct Case
    {
        Value min;
        Value max;
        bool reversed;
    };
    // Equal bounds are not reversed. An integer and a real compare as numbers, 2.5 above 2, and
    // true lies above false. By bytes "a" would come after "B" and \xE9 after "f", so a plain
    // string comparison would report both of those ranges wrongly. Where the kinds differ or a
    // bound is empty, the answer is false and the range is let through.
    const Case cases[] = {
        {Value::integer(5), Value::integer(1), true},
        {Value::integer(1), Value::integer(5), false},
        {Value::integer(5), Value::integer(5), false},
        {Value::real(2.5), Value::integer(2), true},
        {Value::dateTime(at(2023, 6, 16)), Value::dateTime(at(2023, 6, 15)), true},
        {Value::boolean(true), Value::boolean(false), true},
        {Value::text("b"), Value::text("a"), true},
        {Value::text("a"), Value::text("b"), false},
        {Value::text("a"), Value::text("B"), false},    // case set aside
        {Value::text("\xE9"), Value::text("f"), false}, // é sorts with e
        {Value::text("zeta"), Value::text("Alfa"), true},
        {Value::text(""), Value::text(""), false},
        {Value::text("5"), Value::integer(1), false}, // different kinds: the database decides
        {Value(), Value::integer(1), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(boundsReversed(c.min, c.max), c.reversed)
            << ::testing::PrintToString(c.min) << " .. " << ::testing::PrintToString(c.max);

    // Wide exact numbers by value, zoned times never: the zones decide.
    struct TypedCase
    {
        uint8_t type;
        const char *min;
        const char *max;
        bool reversed;
    };
    // As text "9" comes after "10", but type 37 compares the numbers. 1E-398 is above 0 although a
    // double would round it to zero, and NaN has no order, so it is not reported. In the type 49
    // row 10:00 looks later than 09:30, yet in December it is 09:00 UTC in Madrid, so the range is
    // in order.
    const TypedCase typed[] = {
        {37, "9", "10", false},
        {37, "10", "9", true},
        {37, "-170141183460469231731687303715884105728", "170141183460469231731687303715884105727",
         false},
        {37, "1E-398", "0", true},
        {37, "NaN", "1", false},
        {49, "2023-12-31 10:00 Europe/Madrid", "2023-12-31 09:30 UTC", false},
        {24, "b", "a", true},
    };
    for (const TypedCase &c : typed)
        EXPECT_EQ(boundsReversed(Value::text(c.min), Value::text(c.max), c.type), c.reversed)
            << int(c.type) << " " << c.min << " .. " << c.max;
}
