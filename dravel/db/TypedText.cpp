/*
 * Reads plain number, date and time texts strictly, giving nullopt instead of guessing or
 * throwing. The small helpers share a position that they move past what they accept, and a whole
 * text counts only when that position reaches its end, so stray blanks or trailing characters
 * refuse it. Dates and times have one helper each, which the timestamp reader runs one after the
 * other on the same position. No state is kept between calls.
 */
#include "TypedText.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace dravel::db {

namespace {

constexpr int32_t unixEpochAsDatabaseDate = 40587; // 01/01/1970 after 17/11/1858
constexpr uint32_t timeUnitsPerSecond = 10000;
constexpr int maxFractionDigits = 4;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads between `minDigits` and `maxDigits` digits at `at`, moving past them.
std::optional<unsigned> digits(std::string_view text, size_t &at, size_t minDigits,
                               size_t maxDigits)
{
    unsigned value = 0;
    size_t start = at;
    while (at < text.size() && isDigit(text[at]) && at - start < maxDigits)
        value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    // A run longer than the maximum is refused, not cut: "123" with a maximum of 2 does not read
    // as 12. After a failure the position may have moved, so callers must give up.
    if (at - start < minDigits || (at < text.size() && isDigit(text[at])))
        return std::nullopt;
    return value;
}

// Moves past the digits at `at`; whether there was one at least.
bool skipDigits(std::string_view text, size_t &at)
{
    size_t start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at > start;
}

// The position moves only on a match, so this also serves for optional characters such as a sign.
bool skip(std::string_view text, size_t &at, char expected)
{
    if (at >= text.size() || text[at] != expected)
        return false;
    ++at;
    return true;
}

std::optional<int32_t> dateAt(std::string_view text, size_t &at)
{
    auto month = digits(text, at, 1, 2);
    if (!month || !skip(text, at, '/'))
        return std::nullopt;
    auto day = digits(text, at, 1, 2);
    if (!day || !skip(text, at, '/'))
        return std::nullopt;
    // Four digits: the server reads shorter years through a window of its own.
    auto year = digits(text, at, 4, 4);
    if (!year || *year == 0)
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                     std::chrono::month(*month), std::chrono::day(*day)};
    // Refuses months and days that do not exist, such as 13/01/2024 or 02/29/2023.
    if (!date.ok())
        return std::nullopt;
    // "01/02/1970" is 2 January, one day after the epoch, and gives 40588.
    return static_cast<int32_t>(std::chrono::sys_days(date).time_since_epoch().count()) +
           unixEpochAsDatabaseDate;
}

std::optional<uint32_t> timeAt(std::string_view text, size_t &at)
{
    auto hour = digits(text, at, 1, 2);
    if (!hour || *hour > 23 || !skip(text, at, ':'))
        return std::nullopt;
    auto minute = digits(text, at, 2, 2);
    if (!minute || *minute > 59 || !skip(text, at, ':'))
        return std::nullopt;
    auto second = digits(text, at, 2, 2);
    if (!second || *second > 59)
        return std::nullopt;
    uint32_t fraction = 0;
    if (skip(text, at, '.')) {
        size_t start = at;
        // A point with no digit after it is refused, and so is a fifth digit, which is not rounded
        // away.
        auto read = digits(text, at, 1, maxFractionDigits);
        if (!read)
            return std::nullopt;
        fraction = *read;
        // Pads by the digits read, leading zeros included: ".5" becomes 5000 and ".05" becomes
        // 500.
        for (size_t n = at - start; n < maxFractionDigits; ++n)
            fraction *= 10;
    }
    // "01:02:03.5" is 3723 seconds, giving 37230000 + 5000 = 37235000. The last instant of a day,
    // 863999999, fits the type.
    return ((*hour * 60 + *minute) * 60 + *second) * timeUnitsPerSecond + fraction;
}

} // namespace

std::optional<int64_t> readScaled(std::string_view text, int scale)
{
    if (scale < 0 || scale > 18)
        return std::nullopt;
    size_t at = 0;
    bool negative = skip(text, at, '-');
    size_t start = at;
    uint64_t magnitude = 0;
    // -1 means no point has been seen; from 0 up it counts the digits after the point.
    int fractionDigits = -1;
    for (; at < text.size(); ++at) {
        char c = text[at];
        // A point needs a digit before it, so ".5" is refused. A second point falls through to the
        // digit test and is refused there.
        if (c == '.' && fractionDigits < 0 && at > start) {
            fractionDigits = 0;
            continue;
        }
        if (!isDigit(c))
            return std::nullopt;
        // Too many decimals are refused even when they are zeros: "1.230" fails at scale 2.
        if (fractionDigits >= 0 && ++fractionDigits > scale)
            return std::nullopt;
        if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
            __builtin_add_overflow(magnitude, static_cast<uint64_t>(c - '0'), &magnitude))
            return std::nullopt;
    }
    // Refuses an empty text, a lone "-" and a number ending in its point, such as "5.".
    if (at == start || fractionDigits == 0)
        return std::nullopt;
    // Supplies the decimals the text left out: "1.5" at scale 3 has magnitude 15 and one decimal,
    // so it is multiplied twice, to 1500.
    for (int n = fractionDigits < 0 ? 0 : fractionDigits; n < scale; ++n)
        if (__builtin_mul_overflow(magnitude, 10u, &magnitude))
            return std::nullopt;
    constexpr uint64_t largest = static_cast<uint64_t>(INT64_MAX);
    // The negative range reaches one unit further than the positive one. That extra magnitude has
    // no positive int64_t form to negate, so it is returned as INT64_MIN directly.
    if (magnitude > largest + (negative ? 1 : 0))
        return std::nullopt;
    if (negative)
        return magnitude == largest + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

namespace {

// The shape is checked first: from_chars would also take "inf", "nan"
// and hexadecimal digits, which the server reads otherwise or not at all.
bool isDecimalNumber(std::string_view text)
{
    size_t at = 0;
    skip(text, at, '-');
    if (!skipDigits(text, at))
        return false;
    if (skip(text, at, '.') && !skipDigits(text, at))
        return false;
    if (skip(text, at, 'e') || skip(text, at, 'E')) {
        if (!skip(text, at, '+'))
            skip(text, at, '-');
        if (!skipDigits(text, at))
            return false;
    }
    return at == text.size();
}

// Correctly rounded, as the shortest texts an export writes need to come
// back to the very same value.
template <class Float> std::optional<Float> readFloating(std::string_view text)
{
    if (!isDecimalNumber(text))
        return std::nullopt;
    Float value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number outside the type's range, such as "1e400" for a double, is reported in ec and gives
    // nullopt instead of infinity.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> readApproximate(std::string_view text)
{
    return readFloating<double>(text);
}

std::optional<float> readSingle(std::string_view text)
{
    // Read straight as a float: going through double would round twice and could miss the nearest
    // float.
    return readFloating<float>(text);
}

std::optional<int32_t> readDate(std::string_view text)
{
    size_t at = 0;
    auto date = dateAt(text, at);
    return date && at == text.size() ? date : std::nullopt;
}

std::optional<uint32_t> readTime(std::string_view text)
{
    size_t at = 0;
    auto time = timeAt(text, at);
    return time && at == text.size() ? time : std::nullopt;
}

std::optional<TimestampValue> readTimestamp(std::string_view text)
{
    size_t at = 0;
    auto date = dateAt(text, at);
    if (!date)
        return std::nullopt;
    // A date alone stands for midnight of that day.
    TimestampValue value{*date, 0};
    if (at == text.size())
        return value;
    // Exactly one blank separates the parts; a second one fails in timeAt(), which needs a digit
    // first.
    if (!skip(text, at, ' '))
        return std::nullopt;
    auto time = timeAt(text, at);
    if (!time || at != text.size())
        return std::nullopt;
    value.time = *time;
    return value;
}

} // namespace dravel::db
