#pragma once

#include <cstdint>

namespace dravel {

// Date-times are day counts since 30 December 1899 with the time of day as
// the fraction; before that day the fraction still counts forward in time
// (-1.25 is 29/12/1899 06:00), as every reader of our files expects.
// Here are their calendar and the database's representations; their
// texts (literals, regional texts) belong to the model.
struct DateTimeParts
{
    int year = 1899;
    unsigned month = 12;
    unsigned day = 30;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millisecond = 0;
    // Tenths of a millisecond (0-9): the database keeps ten-thousandths of
    // a second, and every value must travel exactly.
    unsigned subMillisecond = 0;

    bool atMidnight() const
    {
        return hour == 0 && minute == 0 && second == 0 && millisecond == 0 && subMillisecond == 0;
    }
    bool operator==(const DateTimeParts &) const = default;
};

// Splits a day count into its parts to the ten-thousandth of a second (the
// nearest one, which is the exact value for anything the database made). The
// date never moves: a fraction a hair below the next day stays on its day.
DateTimeParts decodeDateTime(double value);
// Throws dravel::Error when a part is out of range (month 13, 31 February...).
double encodeDateTime(const DateTimeParts &parts);
bool isValidDate(int year, unsigned month, unsigned day);
// Whether a day count lies in the years 1 to 9999 (and is a number at all).
bool isValidDateTime(double value);

// Day counts of the database's own representations: days since 17/11/1858
// and ten-thousandths of a second since midnight.
double fromFirebirdDate(int32_t date);
double fromFirebirdTime(uint32_t time);
int32_t toFirebirdDate(double value);
uint32_t toFirebirdTime(double value);

// What a date-time column holds, which decides the form of its literal: a
// DATE only its date, a TIME only its time of day, a TIMESTAMP always its
// date (30/12/1899 12:00 is day zero plus a fraction, and must not read as
// a time of day). Unknown where no column type is at hand.
enum class Temporal
{
    Unknown,
    Date,
    Time,
    Timestamp
};

// The current local date and time as a day count.
double currentDateTime();

} // namespace dravel
