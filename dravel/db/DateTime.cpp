/*
 * Converts between day counts held in a double, calendar parts and Firebird's pair of day number
 * and time ticks. All directions share one layout: truncating toward zero gives the day and the
 * absolute value of the rest gives the time, so a negative day has its time subtracted. Times are
 * rounded to whole ticks, so floating-point noise does not reach the parts.
 */
#include "DateTime.h"

#include "CodePage.h"
#include "Error.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace dravel {

namespace {

using namespace std::chrono;

constexpr sys_days epoch = sys_days(year{1899} / December / 30);
constexpr int64_t msPerDay = 86'400'000;
// The database's unit of time: ten-thousandths of a second.
constexpr int64_t ticksPerDay = msPerDay * 10;
// 17/11/1858 is day -15018 of our count.
constexpr int32_t firebirdDateOffset = 15018;

} // namespace

bool isValidDate(int y, unsigned m, unsigned d)
{
    return year_month_day(year{y}, month{m}, day{d}).ok() && y >= 1 && y <= 9999;
}

bool isValidDateTime(double value)
{
    // Both bounds are exclusive and one day out, because times on a negative day run downwards:
    // 01/01/0001 is -693593 and its 18:00 is -693593.75, still above -693594.
    static const double first = encodeDateTime(DateTimeParts{1, 1, 1}) - 1;
    static const double last = encodeDateTime(DateTimeParts{9999, 12, 31}) + 1;
    return std::isfinite(value) && value > first && value < last;
}

DateTimeParts decodeDateTime(double value)
{
    double whole = std::trunc(value);
    double fraction = std::fabs(value - whole);
    auto days = static_cast<int64_t>(whole);
    // Rounding can reach a full day: a fraction of 0.99999999999 gives 864,000,000 ticks, which
    // would read as hour 24. The cap makes it 23:59:59.9999.
    int64_t ticks = std::min<int64_t>(std::llround(fraction * ticksPerDay), ticksPerDay - 1);
    int64_t ms = ticks / 10;
    year_month_day ymd(epoch + sys_days::duration(days));
    DateTimeParts parts;
    parts.year = static_cast<int>(ymd.year());
    parts.month = static_cast<unsigned>(ymd.month());
    parts.day = static_cast<unsigned>(ymd.day());
    parts.hour = static_cast<unsigned>(ms / 3'600'000);
    parts.minute = static_cast<unsigned>(ms / 60'000 % 60);
    parts.second = static_cast<unsigned>(ms / 1000 % 60);
    parts.millisecond = static_cast<unsigned>(ms % 1000);
    parts.subMillisecond = static_cast<unsigned>(ticks % 10);
    return parts;
}

double encodeDateTime(const DateTimeParts &p)
{
    if (!isValidDate(p.year, p.month, p.day) || p.hour > 23 || p.minute > 59 || p.second > 59 ||
        p.millisecond > 999 || p.subMillisecond > 9)
        throw Error("Fecha u hora no válida"_w);
    auto days = (sys_days(year{p.year} / month{p.month} / day{p.day}) - epoch).count();
    int64_t ticks = ((int64_t(p.hour) * 60 + p.minute) * 60 + p.second) * 10'000 +
                    p.millisecond * 10 + p.subMillisecond;
    double fraction = static_cast<double>(ticks) / ticksPerDay;
    // The time moves a negative day away from zero: day -2 at 18:00 is -2.75.
    return days < 0 ? days - fraction : days + fraction;
}

double fromFirebirdDate(int32_t date)
{
    return static_cast<double>(date - firebirdDateOffset);
}

// The result is a bare fraction of a day; with a negative day count it has to be subtracted, not
// added.
double fromFirebirdTime(uint32_t time)
{
    return static_cast<double>(time) / ticksPerDay;
}

int32_t toFirebirdDate(double value)
{
    // Truncation, not floor: -1.25 belongs to day -1 and gives 15017, where floor would give
    // 15016.
    return static_cast<int32_t>(std::trunc(value)) + firebirdDateOffset;
}

uint32_t toFirebirdTime(double value)
{
    double fraction = std::fabs(value - std::trunc(value));
    return static_cast<uint32_t>(
        std::min<int64_t>(std::llround(fraction * ticksPerDay), ticksPerDay - 1));
}

double currentDateTime()
{
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    DateTimeParts p;
    p.year = local.tm_year + 1900;
    p.month = static_cast<unsigned>(local.tm_mon + 1);
    p.day = static_cast<unsigned>(local.tm_mday);
    p.hour = static_cast<unsigned>(local.tm_hour);
    p.minute = static_cast<unsigned>(local.tm_min);
    // tm_sec may be 60 in a leap second, and encodeDateTime throws above 59.
    p.second = static_cast<unsigned>(std::min(local.tm_sec, 59));
    p.millisecond = static_cast<unsigned>(
        duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return encodeDateTime(p);
}

} // namespace dravel
