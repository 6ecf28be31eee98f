/*
 * Turns typed texts into values and checks the order of a filter's two bounds. The parsers take a
 * text view, trim it and return nullopt for what does not read; textToDateTime and boundFromText
 * turn that nullopt into a thrown error naming the kind. readBound picks the parser by field type,
 * and boundKindName has to group the types the same way so that the message fits the reader that
 * failed. parseDateTime builds on parseDate and parseTime, and their parts become a day count only
 * in its last step. Separators come from regionalSettings() at each call, so nothing is kept
 * between calls.
 */
#include "ValueText.h"

#include "RegionalSettings.h"
#include "ValueTextRules.h"

#include "db/Error.h"
#include "db/FieldType.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace dravel {

using namespace valuetext;

namespace {

// False for an empty text, so callers that split a text also reject missing pieces such as the
// year in "5/3/".
bool isDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The result of from_chars is dropped, so the text must already have passed isDigits and be short
// enough for an unsigned; callers pass at most four digits.
unsigned digitsValue(std::string_view text)
{
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Splits at every separator; a trailing empty piece counts.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        // The last piece is pushed before this test, so an empty text gives one empty piece and
        // "10:" gives "10" and "".
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

// Turns the exception of encodeDateTime into a flag. The 0 returned on failure is also a real day
// count (midnight of day zero), so only `ok` tells the two apart.
double encodeOrNothing(const DateTimeParts &parts, bool &ok)
{
    try {
        ok = true;
        return encodeDateTime(parts);
    } catch (const Error &) {
        ok = false;
        return 0;
    }
}

// Texts of a range compared with letter case and the accents of
// Windows-1252 letters set aside: "b" and "B", "e" and "\xE9" weigh the same.
std::string foldedForOrder(const std::string &text)
{
    // One entry for each byte from 0xC0 to 0xFF, indexed by byte minus 0xC0, so its length must
    // stay 64. The two signs that are not letters, 0xD7 and 0xF7, map to themselves.
    static const char *const accented = // 0xC0 to 0xFF
        "AAAAAAACEEEEIIII"
        "DNOOOOO\xD7OUUUUYTS"
        "AAAAAAACEEEEIIII"
        "DNOOOOO\xF7OUUUUYTY";
    std::string folded;
    folded.reserve(text.size());
    for (char c : text) {
        // Where char is signed, an accented letter would be negative here: it would miss the 0xC0
        // test and stay unfolded.
        auto b = static_cast<unsigned char>(c);
        if (b >= 'a' && b <= 'z')
            folded += static_cast<char>(b - 'a' + 'A');
        else if (b >= 0xC0)
            folded += accented[b - 0xC0];
        else
            folded += c;
    }
    return folded;
}

// The kinds that boundsReversed may hand to valueToDouble. A kind not listed, such as Text, makes
// the pair count as not reversed.
bool isNumberKind(Value::Kind kind)
{
    switch (kind) {
    case Value::Kind::Integer:
    case Value::Kind::Boolean:
    case Value::Kind::Double:
    case Value::Kind::Single:
    case Value::Kind::Decimal:
    case Value::Kind::DateTime:
        return true;
    default:
        return false;
    }
}

// The digits of an exact number too wide for the integer and number
// editors (INT128, NUMERIC and DECIMAL of up to 38 digits, DECFLOAT), with
// "." for the regional ",", or one of DECFLOAT's special values; the server
// reads the literal in the column's own type. An empty text stays empty.
std::optional<std::string> exactNumberText(std::string_view text)
{
    text = trimmed(text);
    std::string number(text);
    if (number.empty())
        return number;
    // Skips one sign, so that "-Infinity" is matched as "Infinity" while the returned text keeps
    // its sign.
    size_t at = number[0] == '-' || number[0] == '+' ? 1 : 0;
    std::string_view rest = std::string_view(number).substr(at);
    for (const char *special : {"NaN", "sNaN", "Inf", "Infinity"})
        if (equalsIgnoringCase(rest, special))
            return number;
    size_t digits = 0;
    bool point = false;
    size_t i = at;
    // Takes digits and a single separator, "." or ",", rewriting it in place as ".". A second one
    // stops the loop, so "1.234,5" ends at the comma and is refused below, while "-1,50" becomes
    // "-1.50".
    for (; i < number.size(); ++i) {
        char &c = number[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if ((c == '.' || c == ',') && !point) {
            point = true;
            c = '.';
        } else
            break;
    }
    // A sign or a separator alone is not a number; the exponent is looked at only after at least
    // one digit.
    if (digits == 0)
        return std::nullopt;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        // `sign` is 1 or 0, the number of characters to skip before the exponent's digits. "2e-5"
        // passes, while "2e" and "2e-" leave an empty text that isDigits refuses.
        size_t sign = i + 1 < number.size() && (number[i + 1] == '-' || number[i + 1] == '+');
        if (!isDigits(std::string_view(number).substr(i + 1 + sign)))
            return std::nullopt;
        i = number.size();
    }
    if (i != number.size())
        return std::nullopt;
    return number;
}

// A time or time stamp with its zone as typed, with a leading regional
// date (d/m/yyyy) rewritten as yyyy-mm-dd: to the server a date with "/" is
// month first.
std::string zonedText(std::string_view text)
{
    text = trimmed(text);
    size_t blank = text.find(' ');
    std::string_view first = text.substr(0, blank);
    // Only the first word is examined, so the "/" of a zone name after a time, as in "10:00
    // Europe/Madrid", is not taken for a date.
    if (first.find('/') == std::string_view::npos)
        return std::string(text);
    std::optional<DateTimeParts> date = parseDate(first);
    // A first word with "/" that is no valid date is not an error here: the text goes on as typed.
    if (!date)
        return std::string(text);
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", date->year, date->month, date->day);
    // The rest is taken from the blank on, which keeps the separator: "5/3/2024 10:00 +01:00"
    // becomes "2024-03-05 10:00 +01:00".
    return iso + std::string(blank == std::string_view::npos ? "" : text.substr(blank));
}

} // namespace

// --- Texts ---------------------------------------------------------------

std::string_view trimmed(std::string_view text)
{
    // Without the cast, accented Windows-1252 letters would compare as negative where char is
    // signed and be stripped as blanks. The result is a view into the caller's characters, which
    // must outlive it.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // ASCII only: the keys and heads of our files are ASCII, and the bytes
    // of Windows-1252 letters must not be folded by the C locale's rules.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    // The form with both end iterators also compares lengths, so a text never equals its own
    // prefix.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return upper(x) == upper(y); });
}

std::optional<int64_t> parseInteger(std::string_view text)
{
    text = trimmed(text);
    // from_chars does not accept a leading "+", so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || (text.front() != '-' && !isDigits(text.substr(0, 1))))
        return std::nullopt;
    int64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: `ec` catches a number beyond 64 bits, and the pointer catches
    // leftovers such as the "a" of "12a", where from_chars stops without an error.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Only the regional separator is a decimal point; a "." could be meant
    // as a thousands separator, so it makes the text unreadable.
    if (text.empty() || text.find('.') != std::string_view::npos)
        return std::nullopt;
    std::string plain(text);
    // Every separator is replaced, not just the first: "1,2,3" becomes "1.2.3", where from_chars
    // stops at the second point and the end test below refuses it.
    std::replace(plain.begin(), plain.end(), regionalSettings().decimalSeparator, '.');
    // The first character after a minus sign, so that "-,5", by now "-.5", passes as -0.5.
    char first = plain.front() == '-' && plain.size() > 1 ? plain[1] : plain.front();
    // from_chars would also take "inf" and "nan".
    if (!((first >= '0' && first <= '9') || first == '.'))
        return std::nullopt;
    double value = 0;
    auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (result.ec != std::errc() || result.ptr != plain.data() + plain.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<Value::Decimal> parseDecimal(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // As with other numbers, only the regional separator is a decimal point.
    const size_t point = text.find(regionalSettings().decimalSeparator);
    // The digits on both sides of the separator are joined and the scale counts those after it:
    // "-12,50" gives "1250", scale 2 and unscaled -1250. A second separator stays among the digits
    // and fails isDigits.
    std::string digits(text.substr(0, point));
    if (point != std::string_view::npos)
        digits += text.substr(point + 1);
    const int scale = point == std::string_view::npos ? 0 : int(text.size() - point - 1);
    // NUMERIC and DECIMAL hold at most 18 digits.
    if (digits.empty() || digits.size() > 18 || !isDigits(digits))
        return std::nullopt;
    // Cannot overflow, as 18 digits fit in 64 bits; raising the limit above would break that.
    const int64_t unscaled = std::stoll(digits);
    return Value::Decimal{negative ? -unscaled : unscaled, scale};
}

std::optional<DateTimeParts> parseDate(std::string_view text)
{
    std::vector<std::string_view> pieces = split(trimmed(text), regionalSettings().dateSeparator);
    // The year needs exactly four digits, so "5/3/24" is refused rather than given a century. The
    // limits on length also keep digitsValue within range.
    if (pieces.size() != 3 || !isDigits(pieces[0]) || !isDigits(pieces[1]) ||
        !isDigits(pieces[2]) || pieces[0].size() > 2 || pieces[1].size() > 2 ||
        pieces[2].size() != 4)
        return std::nullopt;
    DateTimeParts parts;
    parts.day = digitsValue(pieces[0]);
    parts.month = digitsValue(pieces[1]);
    parts.year = static_cast<int>(digitsValue(pieces[2]));
    // The pieces are only known to be digits until here; this refuses days such as 31/4/2024.
    if (!isValidDate(parts.year, parts.month, parts.day))
        return std::nullopt;
    return parts;
}

std::optional<DateTimeParts> parseTime(std::string_view text)
{
    text = trimmed(text);
    std::string_view fraction;
    // The fraction is cut off at "." before the split, so the last piece holds the seconds alone.
    // A dot with nothing after it is refused, because isDigits is false for an empty text.
    size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
        if (!isDigits(fraction) || fraction.size() > 4)
            return std::nullopt;
    }
    std::vector<std::string_view> pieces = split(text, regionalSettings().timeSeparator);
    // A fraction needs the seconds written out: "10:20" reads, "10:20.5" does not.
    if (pieces.size() < 2 || pieces.size() > 3 || (!fraction.empty() && pieces.size() != 3))
        return std::nullopt;
    for (std::string_view piece : pieces)
        if (!isDigits(piece) || piece.size() > 2)
            return std::nullopt;
    DateTimeParts parts;
    parts.hour = digitsValue(pieces[0]);
    parts.minute = digitsValue(pieces[1]);
    parts.second = pieces.size() == 3 ? digitsValue(pieces[2]) : 0;
    if (!fraction.empty()) {
        std::string ticks(fraction);
        // Padding on the right makes the digits ten-thousandths: "5" becomes "5000", 500
        // milliseconds, and "1234" becomes 123 milliseconds plus a fourth digit of 4.
        ticks.resize(4, '0');
        parts.millisecond = digitsValue(std::string_view(ticks).substr(0, 3));
        parts.subMillisecond = digitsValue(std::string_view(ticks).substr(3));
    }
    if (parts.hour > 23 || parts.minute > 59 || parts.second > 59)
        return std::nullopt;
    return parts;
}

std::optional<double> parseDateTime(std::string_view text)
{
    text = trimmed(text);
    // The text is already trimmed, so a blank found here lies between two parts. Further blanks
    // after it are removed by parseTime.
    size_t blank = text.find(' ');
    std::optional<DateTimeParts> date;
    std::optional<DateTimeParts> time;
    if (blank == std::string_view::npos) {
        date = parseDate(text);
        if (!date) {
            time = parseTime(text);
            if (!time)
                return std::nullopt;
            // A time alone takes the default date parts, which stand for day zero.
            date = DateTimeParts{};
        }
    } else {
        date = parseDate(text.substr(0, blank));
        time = parseTime(text.substr(blank + 1));
        if (!date || !time)
            return std::nullopt;
    }
    DateTimeParts parts = *date;
    // Without a time, the time parts stay as parseDate left them.
    if (time) {
        parts.hour = time->hour;
        parts.minute = time->minute;
        parts.second = time->second;
        parts.millisecond = time->millisecond;
        parts.subMillisecond = time->subMillisecond;
    }
    bool ok = false;
    double value = encodeOrNothing(parts, ok);
    if (!ok)
        return std::nullopt;
    return value;
}

double textToDateTime(std::string_view text)
{
    std::optional<double> value = parseDateTime(text);
    // notAn does not return, so the dereference below is reached only with a value.
    if (!value)
        notAn(dateWhat, text);
    return *value;
}

// --- Filter bounds -------------------------------------------------------

std::optional<Value> readBound(std::string_view text, uint8_t type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        if (std::optional<int64_t> integer = parseInteger(text))
            return Value::integer(*integer);
        return std::nullopt;
    case ftFloat:
        if (std::optional<double> number = parseDouble(text))
            return Value::real(*number);
        return std::nullopt;
    case ftBCD:
        if (std::optional<Value::Decimal> number = parseDecimal(text))
            return Value::decimal(number->unscaled, number->scale);
        return std::nullopt;
    case ftFMTBcd:
        // An exact decimal where one holds it; wider numbers (INT128,
        // NUMERIC of 38 digits, DECFLOAT and its special values) keep their
        // digits for the server to read in the column's own type.
        if (std::optional<Value::Decimal> number = parseDecimal(text))
            return Value::decimal(number->unscaled, number->scale);
        // Reached with more than 18 digits, a "." as separator, an exponent or a special value. An
        // empty text also gets here and becomes an empty text bound, whereas the integer, ftFloat
        // and ftBCD cases refuse it.
        if (std::optional<std::string> number = exactNumberText(text))
            return Value::text(std::move(*number));
        return std::nullopt;
    case ftBoolean:
        // valueToBoolean reports an unreadable text by throwing; here that becomes nullopt like
        // every other failure.
        try {
            return Value::boolean(valueToBoolean(Value::text(std::string(text))));
        } catch (const Error &) {
            return std::nullopt;
        }
    case ftDate: {
        std::optional<double> days = parseDateTime(text);
        // "5/3/2024 0:00" reads as a date, "5/3/2024 10:00" does not.
        if (!days || !decodeDateTime(*days).atMidnight())
            return std::nullopt;
        return Value::dateTime(*days);
    }
    case ftTime: {
        std::optional<double> days = parseDateTime(text);
        // "10:30" and "30/12/1899 10:30" both read; any other date is refused.
        if (!days || !isDayZero(decodeDateTime(*days)))
            return std::nullopt;
        return Value::timeOfDay(*days);
    }
    case ftDateTime:
        if (std::optional<double> days = parseDateTime(text))
            return Value::dateTime(*days);
        return std::nullopt;
    case ftTimeStampOffset:
        // Never fails: a text that zonedText does not recognise is kept, trimmed.
        return Value::text(zonedText(text));
    default:
        // Kept exactly as typed, outer blanks included, since they can be part of a text bound.
        return Value::text(std::string(text));
    }
}

std::string boundKindName(uint8_t type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        return integerWhat;
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
        return numberWhat;
    case ftBoolean:
        return booleanWhat;
    case ftDate:
        return dateOnlyWhat;
    case ftTime:
        return timeWhat;
    case ftDateTime:
        return dateWhat;
    default:
        return "un texto";
    }
}

Value boundFromText(std::string_view text, uint8_t type)
{
    std::optional<Value> bound = readBound(text, type);
    if (!bound)
        notAn(boundKindName(type), text);
    return *bound;
}

bool boundsReversed(const Value &min, const Value &max, uint8_t type)
{
    if (type == ftTimeStampOffset)
        return false; // the same instant may be written in many zones
    // Two exact decimals skip this block and are compared by the general overload at the end.
    if (type == ftFMTBcd && (min.kind() == Value::Kind::Text || max.kind() == Value::Kind::Text)) {
        // One of them wider than an exact decimal: compared as long doubles,
        // whose rounding keeps the order, so only a plain reversal is refused.
        auto digits = [](const Value &v) {
            // A kind that is neither Decimal nor Text gives an empty text, which the tests below
            // treat as not comparable.
            return v.kind() == Value::Kind::Decimal ? Value::decimalText(v.decimalValue())
                   : v.kind() == Value::Kind::Text  ? v.textValue()
                                                    : std::string();
        };
        const std::string lowText = digits(min), highText = digits(max);
        char *end = nullptr;
        long double low = std::strtold(lowText.c_str(), &end);
        // The empty test is separate because strtold leaves `end` at the terminator for an empty
        // text too, which would pass as 0.
        if (lowText.empty() || *end)
            return false;
        long double high = std::strtold(highText.c_str(), &end);
        if (highText.empty() || *end)
            return false;
        // False whenever either side is NaN, so such a bound is never refused.
        return low > high;
    }
    return boundsReversed(min, max);
}

bool boundsReversed(const Value &min, const Value &max)
{
    if (min.kind() == Value::Kind::Text && max.kind() == Value::Kind::Text) {
        const std::string &low = min.textValue();
        const std::string &high = max.textValue();
        // "a" to "B" is out of order by bytes (0x61 over 0x42) but not once folded, so it is
        // accepted; "b" to "A" is out of order both ways and counts as reversed.
        return low > high && foldedForOrder(low) > foldedForOrder(high);
    }
    if (!isNumberKind(min.kind()) || !isNumberKind(max.kind()))
        return false;
    // Compared as integers because a double is exact only up to 2^53: 9007199254740993 and
    // 9007199254740992 would come out equal.
    if (min.kind() == Value::Kind::Integer && max.kind() == Value::Kind::Integer)
        return min.integerValue() > max.integerValue();
    // Number kinds may be mixed here, such as an Integer with a Decimal. Equal bounds are not
    // reversed.
    return valueToDouble(min) > valueToDouble(max);
}

} // namespace dravel
