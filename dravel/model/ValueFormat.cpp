#include "ValueFormat.h"

#include "db/DateTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dravel {

namespace {

template <class Float>
std::string shortest(Float v, int minExponent, int maxExponent)
{
    char buffer[512];
    Float magnitude = std::fabs(v);
    bool plain = magnitude == 0
                 || (magnitude >= std::pow(Float(10), Float(minExponent))
                     && magnitude < std::pow(Float(10), Float(maxExponent)));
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

std::string dateTimeText(double value)
{
    DateTimeParts p = decodeDateTime(value);
    char buffer[64];
    bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0;
    if (midnight) {
        std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04d", p.month, p.day, p.year);
    } else if (value > 0 && value < 1) {
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%03u", p.hour, p.minute, p.second,
                      p.millisecond);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04d %02u:%02u:%02u.%03u", p.month, p.day,
                      p.year, p.hour, p.minute, p.second, p.millisecond);
    }
    return buffer;
}

} // namespace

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
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string DoubleQuotes(const std::string &text)
{
    std::string result;
    result.reserve(text.size() + 2);
    for (char c : text) {
        result += c;
        if (c == '\'')
            result += '\'';
    }
    return result;
}

std::string literalText(const Value &value)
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
        return dateTimeText(value.dateTimeValue());
    case Value::Kind::Text:
        return value.textValue();
    }
    return {};
}

std::string FormatValue(const Value &value)
{
    if (value.isNull())
        return "NULL";
    return "'" + DoubleQuotes(literalText(value)) + "'";
}

} // namespace dravel
