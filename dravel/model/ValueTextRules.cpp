/*
 * Writes numbers, decimals and date-times as text and throws the conversion errors, for both the
 * literal and the regional forms. A caller takes a picture from literalPicture or regionalPicture
 * and passes it with a shape to appendDateTime, which appends the date, the time or both to the
 * caller's string. Numbers go through one template that picks plain or exponent notation by
 * magnitude. The only state kept between calls is a table of powers of ten for each float type.
 */
#include "ValueTextRules.h"

#include "RegionalSettings.h"

#include "db/Error.h"

#include <array>
#include <charconv>
#include <cmath>

namespace dravel::valuetext {

namespace {

// Asked for on every number an export writes: each computed once.
template <class Float> Float powerOfTen(int exponent)
{
    constexpr int range = 40;
    // Filled on the first call for each Float and only read afterwards. Index 0 holds 10^-40, so
    // exponent -7 is found at 33.
    static const auto table = [] {
        std::array<Float, 2 * range + 1> powers{};
        for (int e = -range; e <= range; ++e)
            powers[static_cast<size_t>(e + range)] = std::pow(Float(10), Float(e));
        return powers;
    }();
    if (exponent < -range || exponent > range)
        return std::pow(Float(10), Float(exponent));
    return table[static_cast<size_t>(exponent + range)];
}

template <class Float>
std::string shortest(Float v, int minExponent, int maxExponent)
{
    char buffer[512];
    Float magnitude = std::fabs(v);
    // Zero is tested apart because it lies below every power of ten and would otherwise get an
    // exponent. The upper bound is exclusive: with maxExponent 21, 1e21 is written as "1e+21".
    bool plain = magnitude == 0 || (magnitude >= powerOfTen<Float>(minExponent) &&
                                    magnitude < powerOfTen<Float>(maxExponent));
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v,
                                plain ? std::chars_format::fixed : std::chars_format::scientific);
    // If the digits do not fit the buffer, the result is an empty string, not a cut-off number.
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// Zero-padded decimal digits; the export writes two date-times a row, so
// this stays off the formatted-print path.
void appendDigits(std::string &out, unsigned value, int width)
{
    // Filled from the right, so 7 in width 2 gives "07". Digits beyond the width are dropped from
    // the left, and the width must not exceed this array's 10.
    char digits[10];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

void appendDate(std::string &out, const DateTimeParts &p, const DateTimePicture &picture)
{
    appendDigits(out, picture.monthFirst ? p.month : p.day, 2);
    out += picture.dateSeparator;
    appendDigits(out, picture.monthFirst ? p.day : p.month, 2);
    out += picture.dateSeparator;
    appendDigits(out, static_cast<unsigned>(p.year), 4);
}

void appendTime(std::string &out, const DateTimeParts &p, const DateTimePicture &picture)
{
    appendDigits(out, p.hour, 2);
    out += picture.timeSeparator;
    appendDigits(out, p.minute, 2);
    out += picture.timeSeparator;
    appendDigits(out, p.second, 2);
    // The fourth digit alone is enough to show a fraction: 0 milliseconds with a 4 there is
    // written ".0004".
    bool someFraction = p.millisecond != 0 || p.subMillisecond != 0;
    if (picture.fractions == Fractions::None ||
        (picture.fractions == Fractions::WhereNotZero && !someFraction))
        return;
    out += '.';
    appendDigits(out, p.millisecond, 3);
    // The database's fourth digit only where it is not zero, so values with
    // whole milliseconds keep their three.
    if (p.subMillisecond != 0)
        appendDigits(out, p.subMillisecond, 1);
}

} // namespace

DateTimePicture literalPicture()
{
    return DateTimePicture{true, '/', ':', Fractions::Always};
}

DateTimePicture regionalPicture(Fractions fractions)
{
    const RegionalSettings &rs = regionalSettings();
    // Only the separators follow the settings; the day comes first whatever they hold.
    return DateTimePicture{false, rs.dateSeparator, rs.timeSeparator, fractions};
}

void appendDateTime(std::string &out, const DateTimeParts &parts, DateTimeShape shape,
                    const DateTimePicture &picture)
{
    if (shape != DateTimeShape::Time)
        appendDate(out, parts, picture);
    if (shape == DateTimeShape::DateAndTime)
        out += ' ';
    if (shape != DateTimeShape::Date)
        appendTime(out, parts, picture);
}

bool isDayZero(const DateTimeParts &p)
{
    return p.year == 1899 && p.month == 12 && p.day == 30;
}

std::string shortestNumberText(double value, int minExponent, int maxExponent)
{
    return shortest(value, minExponent, maxExponent);
}

// Kept apart from the double overload: 0.1f widened to double would be written as
// 0.10000000149011612 instead of 0.1.
std::string shortestNumberText(float value, int minExponent, int maxExponent)
{
    return shortest(value, minExponent, maxExponent);
}

std::string trimmedDecimalText(Value::Decimal d)
{
    std::string text = Value::decimalText(d);
    // Without a point the zeros belong to the number, and trimming would make 1200 into 12. With
    // one, "12.50" becomes "12.5", and "12.00" becomes "12." and then loses its point.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    // A negative zero such as "-0.00" is trimmed to "-0"; its sign is dropped here.
    return text == "-0" ? "0" : text;
}

const std::string integerWhat = "un valor entero v\xE1lido";
const std::string numberWhat = "un valor num\xE9rico v\xE1lido";
const std::string booleanWhat = "un valor l\xF3gico v\xE1lido";
const std::string dateWhat = "una fecha y hora v\xE1lida";
const std::string dateOnlyWhat = "una fecha v\xE1lida";
const std::string timeWhat = "una hora v\xE1lida";

void notAn(const std::string &what, std::string_view text)
{
    throw Error("'" + std::string(text) + "' no es " + what);
}

void cannotConvert(const Value &value, const std::string &what)
{
    const char *from = value.isNull() ? "un valor nulo" : "este valor";
    throw Error(std::string("No se puede convertir ") + from + " en " + what);
}

} // namespace dravel::valuetext
