#pragma once

#include "db/DateTime.h"
#include "db/Value.h"

#include <string>
#include <string_view>

// What every text form of a value shares, for the ValueText files only
// (callers include ValueText.h). The literal and the regional text differ in
// their pictures, never in how a picture is written, so both write through
// these functions.
namespace dravel::valuetext {

// Fractions of a second in a time: never, always as ".zzz", or only where
// the time has some. Written, they are milliseconds plus the database's
// fourth digit where that is not zero, so nothing is ever rounded.
enum class Fractions
{
    None,
    Always,
    WhereNotZero
};

// The order and separators of a date-time's text.
struct DateTimePicture
{
    bool monthFirst = false; // mm/dd/yyyy rather than dd/mm/yyyy
    char dateSeparator = '/';
    char timeSeparator = ':';
    Fractions fractions = Fractions::None;
};

// The literal's picture, the same on every machine as the database reads
// it: mm/dd/yyyy hh:mm:ss.zzz.
DateTimePicture literalPicture();
// The picture of regionalSettings(): dd/mm/yyyy hh:mm:ss.
DateTimePicture regionalPicture(Fractions fractions);

enum class DateTimeShape
{
    Date,
    Time,
    DateAndTime // separated by one blank
};

void appendDateTime(std::string &out, const DateTimeParts &parts, DateTimeShape shape,
                    const DateTimePicture &picture);

// 30/12/1899, the date of a time of day.
bool isDayZero(const DateTimeParts &parts);

// The fewest digits that read back as the same finite number, with "." as
// separator: plain notation for magnitudes from 10^minExponent up to below
// 10^maxExponent (and zero), an exponent otherwise.
std::string shortestNumberText(double value, int minExponent, int maxExponent);
std::string shortestNumberText(float value, int minExponent, int maxExponent);
// An exact decimal without trailing zeros after the point: "12.5", "1200".
std::string trimmedDecimalText(Value::Decimal decimal);

// The kinds a text fails to be, for messages (Windows-1252 like every text
// of the model).
extern const std::string integerWhat;
extern const std::string numberWhat;
extern const std::string booleanWhat;
extern const std::string dateWhat;     // a date-time
extern const std::string dateOnlyWhat; // a date without a time
extern const std::string timeWhat;

// Throws dravel::Error "'text' no es <what>".
[[noreturn]] void notAn(const std::string &what, std::string_view text);
// Throws dravel::Error "No se puede convertir este valor (un valor nulo) en <what>".
[[noreturn]] void cannotConvert(const Value &value, const std::string &what);

} // namespace dravel::valuetext
