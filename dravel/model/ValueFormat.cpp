/*
 * Turns values into the text of SQL literals, independent of the regional settings.
 * appendFormattedValue writes NULL or a quoted text, which literalText builds according to the
 * value's kind, and FormatValue returns the same in a new string. Floating-point numbers pass
 * through one template that chooses between plain digits and an exponent, while date-times are
 * split into parts and written digit by digit. The number and decimal helpers are also used for
 * regional text, where the caller swaps the decimal separator afterwards.
 */
#include "ValueFormat.h"

#include "db/DateTime.h"

#include <array>
#include <charconv>
#include <cmath>

namespace dravel {

namespace {

// Asked for on every number an export writes: each computed once.
template <class Float> Float powerOfTen(int exponent)
{
    // The table has 81 entries, with 10^e at index e + 40: 10^-7 is at index 33. There is one
    // table for each Float type, filled on first use.
    constexpr int range = 40;
    static const auto table = [] {
        std::array<Float, 2 * range + 1> powers{};
        for (int e = -range; e <= range; ++e)
            powers[static_cast<size_t>(e + range)] = std::pow(Float(10), Float(e));
        return powers;
    }();
    // Exponents outside the table would index past its ends, so they are computed on each call.
    if (exponent < -range || exponent > range)
        return std::pow(Float(10), Float(exponent));
    return table[static_cast<size_t>(exponent + range)];
}

// Works in the value's own type, since to_chars without a precision gives the fewest digits that
// identify a number of that type. The float 0.1 gives "0.1"; widened to double first, it would
// give "0.10000000149011612".
template <class Float>
std::string shortest(Float v, int minExponent, int maxExponent)
{
    char buffer[512];
    Float magnitude = std::fabs(v);
    // Zero is named because it lies below every power of ten. With the limits -7 and 21, 1e20 is
    // written as 1 and twenty zeros, 1e21 as "1e+21".
    bool plain = magnitude == 0 || (magnitude >= powerOfTen<Float>(minExponent) &&
                                    magnitude < powerOfTen<Float>(maxExponent));
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v,
                                plain ? std::chars_format::fixed : std::chars_format::scientific);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// Numbers the database cannot hold (NaN, infinities) are written as 0.
template <class Float>
std::string literalNumber(Float v)
{
    // An exponent only where plain digits would run long; Firebird reads both.
    return std::isfinite(v) ? shortest(v, -7, 21) : "0";
}

// Zero-padded decimal digits; the export writes two date-times a row, so
// this stays off the formatted-print path.
void appendDigits(std::string &out, unsigned value, int width)
{
    // `width` may be at most 10. Digits are filled from the right, so 7 at width 3 becomes "007";
    // digits beyond the width are dropped.
    char digits[10];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

void appendDate(std::string &out, const DateTimeParts &p)
{
    appendDigits(out, p.month, 2);
    out += '/';
    appendDigits(out, p.day, 2);
    out += '/';
    appendDigits(out, static_cast<unsigned>(p.year), 4);
}

void appendTime(std::string &out, const DateTimeParts &p)
{
    appendDigits(out, p.hour, 2);
    out += ':';
    appendDigits(out, p.minute, 2);
    out += ':';
    appendDigits(out, p.second, 2);
    out += '.';
    appendDigits(out, p.millisecond, 3);
    // The database's fourth digit only where it is not zero, so values with
    // whole milliseconds keep their three.
    if (p.subMillisecond != 0)
        appendDigits(out, p.subMillisecond, 1);
}

// The order of the tests matters. Time comes first so that midnight in a TIME column is written as
// 00:00:00.000 and not as a date. With Unknown, 0.25 gives 06:00:00.000, while 0 is midnight and
// gives a date; as a TIMESTAMP, 0.25 gives date and time.
std::string dateTimeText(double value, Temporal temporal)
{
    DateTimeParts p = decodeDateTime(value);
    std::string text;
    if (temporal == Temporal::Time) {
        appendTime(text, p);
    } else if (temporal == Temporal::Date || p.atMidnight()) {
        appendDate(text, p);
    } else if (temporal == Temporal::Unknown && value > 0 && value < 1) {
        appendTime(text, p);
    } else {
        appendDate(text, p);
        text += ' ';
        appendTime(text, p);
    }
    return text;
}

} // namespace

// Does not replace NaN or infinities as literalNumber does; callers deal with those first.
std::string shortestNumberText(double value, int minExponent, int maxExponent)
{
    return shortest(value, minExponent, maxExponent);
}

std::string shortestNumberText(float value, int minExponent, int maxExponent)
{
    return shortest(value, minExponent, maxExponent);
}

std::string trimmedDecimalText(Value::Decimal d)
{
    std::string text = Value::decimalText(d);
    // Zeros are cut only when there is a point, otherwise "1200" would become "12". "12.500"
    // becomes "12.5", and "3.00" becomes "3." and then "3".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    // A negative value whose digits are all zero, such as "-0.00", has been cut to "-0" by now.
    return text == "-0" ? "0" : text;
}

std::string DoubleQuotes(const std::string &text)
{
    std::string result;
    result.reserve(text.size() + 2);
    appendDoubledQuotes(result, text);
    return result;
}

// Copies whole runs up to and including each quote, then adds the second one: "it's" goes out as
// "it'", "'" and "s".
void appendDoubledQuotes(std::string &out, std::string_view text)
{
    size_t start = 0;
    for (size_t quote = text.find('\''); quote != std::string_view::npos;
         quote = text.find('\'', start)) {
        out.append(text.substr(start, quote + 1 - start));
        out += '\'';
        start = quote + 1;
    }
    out.append(text.substr(start));
}

// The result is not escaped: quotes inside a text are still single, and appendFormattedValue
// doubles them.
std::string literalText(const Value &value, Temporal temporal)
{
    switch (value.kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return std::to_string(value.integerValue());
    case Value::Kind::Boolean:
        return value.booleanValue() ? "True" : "False";
    case Value::Kind::Double:
        return literalNumber(value.doubleValue());
    case Value::Kind::Single:
        return literalNumber(value.singleValue());
    case Value::Kind::Decimal:
        return trimmedDecimalText(value.decimalValue());
    case Value::Kind::DateTime:
        // A value marked as a time of day is written as a time even when the column type says
        // otherwise.
        return dateTimeText(value.dateTimeValue(), value.isTimeOfDay() ? Temporal::Time : temporal);
    case Value::Kind::Text:
        return value.textValue();
    }
    return {};
}

std::string FormatValue(const Value &value, Temporal temporal)
{
    std::string out;
    appendFormattedValue(out, value, temporal);
    return out;
}

// Every value that is not null is quoted, numbers and Booleans included: 12.5 becomes '12.5'.
void appendFormattedValue(std::string &out, const Value &value, Temporal temporal)
{
    if (value.isNull()) {
        out += "NULL";
        return;
    }
    out += '\'';
    if (value.kind() == Value::Kind::Text)
        appendDoubledQuotes(out, value.textValue()); // no copy of long texts
    else
        appendDoubledQuotes(out, literalText(value, temporal));
    out += '\'';
}

} // namespace dravel
