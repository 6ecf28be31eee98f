/*
 * Pins the day count in which the database layer carries dates: whole days from 30/12/1899 with
 * the time of day as a fraction, taken from parts to a double and back, and on through Firebird's
 * own dates and times. The cases guard exact round trips down to ten-thousandths of a second and
 * the limits outside which a value is no date.
 */
#include "db/DateTime.h"
#include "db/Error.h"

#include <gtest/gtest.h>

#include <limits>

using namespace dravel;

TEST(DateTime, EncodesAndDecodesDayCounts)
{
    struct Case
    {
        double value;
        DateTimeParts parts;
    };
    // In a negative count the fraction still runs forward from midnight: -1.25 is day -1,
    // 29/12/1899, at a quarter of the day, 6:00.
    const Case cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 0}},
        {45291.0, {2023, 12, 31, 0, 0, 0, 0}},
        {45291.5, {2023, 12, 31, 12, 0, 0, 0}},
        {0.25, {1899, 12, 30, 6, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {2.0, {1900, 1, 1, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeDateTime(c.value), c.parts) << c.value;
        EXPECT_DOUBLE_EQ(encodeDateTime(c.parts), c.value) << c.value;
    }
    DateTimeParts withMs{2023, 12, 31, 13, 45, 10, 250};
    EXPECT_EQ(decodeDateTime(encodeDateTime(withMs)), withMs);
    EXPECT_THROW(encodeDateTime({2023, 2, 30, 0, 0, 0, 0}), Error);
    EXPECT_DOUBLE_EQ(fromFirebirdDate(toFirebirdDate(45291.0)), 45291.0);
}

TEST(DateTime, KeepsTenThousandthsAndNeverCarriesIntoTheNextDay)
{
    // Ten-thousandths of a second as the database keeps them.
    const DateTimeParts cases[] = {
        {2023, 12, 31, 23, 59, 59, 999, 6},
        {1899, 12, 30, 23, 59, 59, 999, 9},
        {2021, 3, 16, 10, 5, 0, 7, 5},
        {1850, 1, 2, 23, 59, 59, 999, 9},
    };
    for (const DateTimeParts &p : cases) {
        double value = encodeDateTime(p);
        EXPECT_EQ(decodeDateTime(value), p) << value;
        double stored = fromFirebirdDate(toFirebirdDate(value));
        double time = fromFirebirdTime(toFirebirdTime(value));
        // The time has to move a negative day away from zero. With day -1 and 0.25, subtracting
        // gives -1.25, 6:00 on 29/12/1899; adding would give -0.75, which is 18:00 on 30/12/1899.
        EXPECT_EQ(decodeDateTime(stored < 0 ? stored - time : stored + time), p) << value;
    }
    // A fraction a hair below the next day (no database value) stays on its day.
    EXPECT_EQ(decodeDateTime(45291.0 + (1 - 1e-10)),
              (DateTimeParts{2023, 12, 31, 23, 59, 59, 999, 9}));
    // The last part counts the ten-thousandths beyond the milliseconds, so 9 is its highest value.
    EXPECT_THROW(encodeDateTime({2023, 1, 1, 0, 0, 0, 0, 10}), Error);
}

TEST(DateTime, ValidDayCountsLieInTheYearsOneTo9999)
{
    // This count is a negative whole number, so taking off 0.5 means noon of the same day and
    // taking off 1 means the day before.
    const double first = encodeDateTime({1, 1, 1, 0, 0, 0, 0});
    const double last = encodeDateTime({9999, 12, 31, 23, 59, 59, 999, 9});
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        bool valid;
    };
    const Case cases[] = {
        {0.0, true},
        {-1.25, true},
        {first, true},
        {last, true},
        // Still 1/1/0001 and 31/12/9999: the fraction of a day keeps its date.
        {first - 0.5, true},
        {encodeDateTime({9999, 12, 31}) + 0.999999, true},
        {first - 1, false},
        {encodeDateTime({9999, 12, 31}) + 1, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {infinity, false},
        {-infinity, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isValidDateTime(c.value), c.valid) << c.value;
}
