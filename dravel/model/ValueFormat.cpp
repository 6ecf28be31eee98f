#include "ValueFormat.h"

#include "db/DateTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dravel {

namespace {

// The shortest text that reads back as the same number, in plain decimal
// notation unless the value is too large or too small to write plainly.
template <class Float>
std::string shortestText(Float v)
{
    if (!std::isfinite(v))
        return "0";
    char buffer[512];
    Float magnitude = std::fabs(v);
    bool plain = magnitude == 0 || (magnitude >= Float(1e-7) && magnitude < Float(1e21));
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v,
                                plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

std::string trimmedDecimal(Value::Decimal d)
{
    std::string text = Value::decimalText(d);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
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
        return shortestText(value.doubleValue());
    case Value::Kind::Single:
        return shortestText(value.singleValue());
    case Value::Kind::Decimal:
        return trimmedDecimal(value.decimalValue());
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
