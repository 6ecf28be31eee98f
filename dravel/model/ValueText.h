#pragma once

#include "db/DateTime.h"
#include "db/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text forms of a value. A value has two, written by the same rules
// (ValueTextRules.h) with different pictures:
// - its literal, which the export's statements and the data file carry:
//   the same on every machine, mm/dd/yyyy hh:mm:ss.zzz and "." in numbers
//   (ValueTextLiteral.cpp);
// - its regional text, in which templates store filter bounds and the
//   windows and the command show them: the pictures of regionalSettings(),
//   dd/mm/yyyy hh:mm:ss and a decimal comma, so that what one of them
//   writes every other reads back (ValueText.cpp writes it and converts
//   between kinds, ValueTextReaders.cpp reads texts and filter bounds).
// The day count behind a date-time and its parts are db/DateTime's.
namespace dravel {

// --- The literal ---------------------------------------------------------

// Every single quote doubled.
std::string DoubleQuotes(const std::string &text);
// The SQL literal of a value as the data file carries it: NULL, or the
// value's text between single quotes. Numbers are written so that they read
// back as the same value; date-times as mm/dd/yyyy, hh:mm:ss.zzz or both,
// never rounded (a fourth fractional digit where the database's
// ten-thousandths of a second are not zero).
// A date-time's form follows `temporal`, the type of the column it comes
// from or goes to: a DATE as its date, a TIME as its time, a TIMESTAMP as its
// date with the time where it is not midnight. Without a type (Unknown) a
// day count between 0 and 1 reads as a time of day.
std::string FormatValue(const Value &value, Temporal temporal = Temporal::Unknown);
// The same, appended to `out`.
void appendFormattedValue(std::string &out, const Value &value,
                          Temporal temporal = Temporal::Unknown);
void appendDoubledQuotes(std::string &out, std::string_view text);
// The text inside the quotes (empty for NULL).
std::string literalText(const Value &value, Temporal temporal = Temporal::Unknown);

// --- The regional text and conversions between kinds ---------------------

// Conversions between value kinds as the filter bounds and the template file
// need them. Every conversion that cannot be made throws dravel::Error
// naming the value.

// Text unchanged, integers in decimal, floating-point numbers in the shortest
// form that reads back as the same number (decimal comma), date-times as the
// short date plus a blank and the long time unless the time is midnight
// (a time of day as the long time alone), with ".zzz" (".zzzz") only when
// the time has fractions of a second, Booleans
// as "True"/"False", empty and null as empty text.
std::string valueToText(const Value &value);
int64_t valueToInteger(const Value &value);
double valueToDouble(const Value &value);
// "True"/"False" in any letter case, or a number (true when not 0).
bool valueToBoolean(const Value &value);
// A day count between 1/1/0001 and 31/12/9999.
double valueToDateTime(const Value &value);

// "dd/mm/yyyy" or "dd/mm/yyyy hh:mm:ss"; seconds are truncated.
// Throws dravel::Error for a day count that is not a valid date-time.
std::string formatDateTime(double value, bool withTime);
std::string formatDouble(double value);

// --- Reading texts and filter bounds -------------------------------------

// Readers for texts; nullopt when the text does not read. Blanks around the
// text are allowed.
std::optional<int64_t> parseInteger(std::string_view text);
std::optional<double> parseDouble(std::string_view text);
// An exact decimal (NUMERIC, DECIMAL): digits with the regional separator,
// at most 18 of them.
std::optional<Value::Decimal> parseDecimal(std::string_view text);
// d/m/yyyy
std::optional<DateTimeParts> parseDate(std::string_view text);
// h:mm, h:mm:ss or h:mm:ss.z to h:mm:ss.zzzz (ten-thousandths)
std::optional<DateTimeParts> parseTime(std::string_view text);
// A date, a time (on day zero), or a date, blanks and a time.
std::optional<double> parseDateTime(std::string_view text);
// The same, throwing the conversion error.
double textToDateTime(std::string_view text);

// The one reader of filter bound texts: the template file's "Min="/"Max=",
// the command's filter arguments and both windows' editors read a bound's
// text into the kind that the editor of a field of `type` (FieldType) gives,
// so that what one of them writes every other reads. Integers in decimal;
// numbers with the regional decimal separator (exact decimals for NUMERIC
// and DECIMAL fields); Booleans as "True"/"False"
// or a number; a date as a date (a time other than midnight does not
// read); a time as a time, or as a date-time on day zero; a date-time as a
// date, a time or both; an exact number of code 37 (INT128, DECFLOAT, wide
// NUMERIC) as its digits with "." (or NaN, Infinity), kept as text; a time
// or time stamp with its zone (code 49) as text, a d/m/yyyy date in it as
// yyyy-mm-dd. Every other type keeps the text. nullopt when the text does
// not read as the type's kind.
std::optional<Value> readBound(std::string_view text, uint8_t type);
// The same, throwing dravel::Error "'text' no es ..." naming the kind.
Value boundFromText(std::string_view text, uint8_t type);
// What a bound of that type must be, for messages: "una fecha v\xE1lida".
std::string boundKindName(uint8_t type);

// Whether a filter's minimum plainly lies above its maximum: numbers,
// Booleans and date-times by value; texts only when they are out of order
// both byte by byte and with letter case and accents set aside, as a text
// range is compared by the column's collation, which only the database
// knows. Other kinds, and bounds of different kinds, are never reversed.
bool boundsReversed(const Value &min, const Value &max);
// The same for the bounds of a field of `type`: the exact numbers of code
// 37 (ftFMTBcd) by value, and never the times with a zone of code 49
// (ftTimeStampOffset), whose order the zones decide.
bool boundsReversed(const Value &min, const Value &max, uint8_t type);

// Leading and trailing blanks and control characters removed.
std::string_view trimmed(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace dravel
