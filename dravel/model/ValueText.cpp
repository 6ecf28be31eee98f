/*
 * Writes values as regional text and converts them between kinds. Conversions read texts with the
 * parsers and take most other kinds through valueToDouble, the common ground for integers,
 * Booleans and day counts. Kinds whose text does not depend on the settings borrow literalText, so
 * both text forms agree on them. A conversion that cannot be made ends in notAn or cannotConvert;
 * the code after these calls relies on their not returning.
 */
#include "ValueText.h"

#include "RegionalSettings.h"
#include "ValueTextRules.h"

#include "db/Error.h"

#include <algorithm>
#include <cmath>

namespace dravel {

using namespace valuetext;

namespace {

// Takes `auto` so that a Single keeps its own short digits instead of those of the double it would
// widen to.
std::string regionalNumber(auto value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // The general format: plain digits from 1e-5 to below 1e15.
    std::string text = shortestNumberText(value, -5, 15);
    // Only the point is swapped; an exponent stays as it is, so 1.5e20 reads "1,5e+20" with a
    // decimal comma.
    std::replace(text.begin(), text.end(), '.', regionalSettings().decimalSeparator);
    return text;
}

// Which parts of a date-time its regional text shows: see valueToText. A
// time of day has no date worth writing; at midnight too it must read back
// as a time rather than as a date.
DateTimeShape regionalShape(const DateTimeParts &p, bool timeOfDay)
{
    // A time of day that carries another day than day zero falls through and keeps its date, which
    // would otherwise be lost.
    if (timeOfDay && isDayZero(p))
        return DateTimeShape::Time;
    return p.atMidnight() ? DateTimeShape::Date : DateTimeShape::DateAndTime;
}

// `original` serves only the error message, which shows the value as it was before any conversion.
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int64_t roundToInteger(double value, const Value &original)
{
    // 2^63 is exact in a double; anything from there on does not fit.
    constexpr double limit = 9223372036854775808.0;
    double rounded = std::nearbyint(value);
    // Negating the whole range test also refuses NaN, for which both comparisons are false. -2^63
    // itself fits; casting anything outside the range would be undefined.
    if (!(rounded >= -limit && rounded < limit))
        notAn(integerWhat, valueToText(original));
    return static_cast<int64_t>(rounded);
}

} // namespace

// Checks the day count before decoding it. valueToText calls this for an invalid date-time just to
// raise the same error.
std::string formatDateTime(double value, bool withTime)
{
    if (!isValidDateTime(value))
        throw Error("Fecha u hora no v\xE1lida");
    std::string text;
    appendDateTime(text, decodeDateTime(value),
                   withTime ? DateTimeShape::DateAndTime : DateTimeShape::Date,
                   regionalPicture(Fractions::None));
    return text;
}

std::string formatDouble(double value)
{
    return regionalNumber(value);
}

std::string valueToText(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Null:
    case Value::Kind::Integer:
    case Value::Kind::Boolean:
    case Value::Kind::Text:
        return literalText(value); // the same text as inside an SQL literal
    case Value::Kind::Double:
        return regionalNumber(value.doubleValue());
    case Value::Kind::Single:
        return regionalNumber(value.singleValue());
    case Value::Kind::Decimal: {
        // Starts from the exact decimal text rather than a double, so no digits are lost.
        std::string text = trimmedDecimalText(value.decimalValue());
        std::replace(text.begin(), text.end(), '.', regionalSettings().decimalSeparator);
        return text;
    }
    case Value::Kind::DateTime: {
        double days = value.dateTimeValue();
        if (!isValidDateTime(days))
            return formatDateTime(days, true); // throws
        DateTimeParts p = decodeDateTime(days);
        // Fractions of a second only where there are some, so that a bound
        // written to a template reads back as the same instant.
        std::string text;
        appendDateTime(text, p, regionalShape(p, value.isTimeOfDay()),
                       regionalPicture(Fractions::WhereNotZero));
        return text;
    }
    }
    return {};
}

// Empty counts as 0 but Null is refused, and the conversions that fall back on this function
// inherit the first rule.
double valueToDouble(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Empty:
        return 0;
    case Value::Kind::Null:
        cannotConvert(value, numberWhat);
    case Value::Kind::Integer:
        return static_cast<double>(value.integerValue());
    case Value::Kind::Boolean:
        return value.booleanValue() ? 1 : 0;
    case Value::Kind::Double:
        return value.doubleValue();
    case Value::Kind::Single:
        return value.singleValue();
    case Value::Kind::Decimal: {
        // Goes through the regional text, so the separator valueToText writes must be one that
        // parseDouble reads.
        std::optional<double> number = parseDouble(valueToText(value));
        if (!number)
            cannotConvert(value, numberWhat);
        return *number;
    }
    case Value::Kind::DateTime:
        return value.dateTimeValue();
    case Value::Kind::Text: {
        std::optional<double> number = parseDouble(value.textValue());
        if (!number)
            notAn(numberWhat, value.textValue());
        return *number;
    }
    }
    return 0;
}

int64_t valueToInteger(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Integer:
        return value.integerValue();
    case Value::Kind::Text: {
        // Tried before parseDouble because a double is exact only up to 2^53: "9007199254740993"
        // would come back ending in 2. Texts with a fraction fail here and are rounded below.
        if (std::optional<int64_t> integer = parseInteger(value.textValue()))
            return *integer;
        std::optional<double> number = parseDouble(value.textValue());
        if (!number)
            notAn(integerWhat, value.textValue());
        return roundToInteger(*number, value);
    }
    case Value::Kind::Null:
        cannotConvert(value, integerWhat);
    default:
        return roundToInteger(valueToDouble(value), value);
    }
}

bool valueToBoolean(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Boolean:
        return value.booleanValue();
    case Value::Kind::Text: {
        const std::string &text = value.textValue();
        // The words are tried before the number, with blanks around them ignored. A text that is
        // neither throws.
        if (equalsIgnoringCase(trimmed(text), "True"))
            return true;
        if (equalsIgnoringCase(trimmed(text), "False"))
            return false;
        std::optional<double> number = parseDouble(text);
        if (!number)
            notAn(booleanWhat, text);
        return *number != 0;
    }
    case Value::Kind::Null:
        cannotConvert(value, booleanWhat);
    default:
        return valueToDouble(value) != 0;
    }
}

// Text returns early because textToDateTime throws its own error. For the other kinds a number is
// taken as a day count, so 1.5 means noon on day one.
double valueToDateTime(const Value &value)
{
    double days = 0;
    switch (value.kind()) {
    case Value::Kind::Text:
        return textToDateTime(value.textValue());
    case Value::Kind::Null:
    // Refused here because valueToDouble would turn True into 1, a day count that looks like a
    // real date.
    case Value::Kind::Boolean:
        cannotConvert(value, dateWhat);
    default:
        days = valueToDouble(value);
    }
    // The message shows the plain number through Value::real: asking valueToText for an invalid
    // date-time would throw the error of formatDateTime instead.
    if (!isValidDateTime(days))
        notAn(dateWhat, valueToText(Value::real(days)));
    return days;
}

} // namespace dravel
