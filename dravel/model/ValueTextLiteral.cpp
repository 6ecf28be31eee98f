/*
 * Turns a Value into the text of an SQL literal, with or without its quotes. FormatValue gives an
 * empty string to appendFormattedValue, which writes NULL bare and puts other values between
 * quotes, taking the plain text of those that are not Text from literalText. What goes between the
 * quotes passes through appendDoubledQuotes, so a quote inside a value cannot end the literal
 * early. Date-times are decoded once, and the shape chosen from those parts decides whether date,
 * time or both appear.
 */
#include "ValueText.h"

#include "ValueTextRules.h"

#include <cmath>

namespace dravel {

using namespace valuetext;

namespace {

// Numbers the database cannot hold (NaN, infinities) are written as 0.
template <class Float>
std::string literalNumber(Float v)
{
    // An exponent only where plain digits would run long; Firebird reads both.
    return std::isfinite(v) ? shortestNumberText(v, -7, 21) : "0";
}

// Which parts of a date-time its literal shows: see FormatValue.
DateTimeShape literalShape(double value, const DateTimeParts &p, Temporal temporal)
{
    // The order of the tests matters: a known Time keeps its time even at midnight, where the next
    // test would leave only a date.
    if (temporal == Temporal::Time)
        return DateTimeShape::Time;
    if (temporal == Temporal::Date || p.atMidnight())
        return DateTimeShape::Date;
    // With the type unknown, a bare fraction of a day reads as a time: 0.25 gives 06:00:00.000,
    // while 0 has already become a date above.
    if (temporal == Temporal::Unknown && value > 0 && value < 1)
        return DateTimeShape::Time;
    return DateTimeShape::DateAndTime;
}

std::string dateTimeText(double value, Temporal temporal)
{
    DateTimeParts p = decodeDateTime(value);
    std::string text;
    appendDateTime(text, p, literalShape(value, p, temporal), literalPicture());
    return text;
}

} // namespace

std::string DoubleQuotes(const std::string &text)
{
    std::string result;
    result.reserve(text.size() + 2);
    appendDoubledQuotes(result, text);
    return result;
}

void appendDoubledQuotes(std::string &out, std::string_view text)
{
    size_t start = 0;
    for (size_t quote = text.find('\''); quote != std::string_view::npos;
         quote = text.find('\'', start)) {
        // Each piece is copied up to and including its quote, then a second quote follows: O'Neil
        // becomes O''Neil.
        out.append(text.substr(start, quote + 1 - start));
        out += '\'';
        start = quote + 1;
    }
    out.append(text.substr(start));
}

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
        // A value marked as a time of day overrides the caller's temporal.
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
