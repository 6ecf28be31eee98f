#pragma once

#include "db/DateTime.h"
#include "db/Value.h"

#include <string>
#include <string_view>

namespace dravel {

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

// The fewest digits that read back as the same finite number, with "." as
// separator: plain notation for magnitudes from 10^minExponent up to below
// 10^maxExponent (and zero), an exponent otherwise.
std::string shortestNumberText(double value, int minExponent, int maxExponent);
std::string shortestNumberText(float value, int minExponent, int maxExponent);
// An exact decimal without trailing zeros after the point: "12.5", "1200".
std::string trimmedDecimalText(Value::Decimal decimal);

} // namespace dravel
