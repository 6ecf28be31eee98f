#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dravel::db {

// Texts that stand for a number or a date-time, read into the database's own
// representation so that a statement can send the value in its column's type
// and the server need not convert text on every row. Only the plain forms an
// export writes are read; each is read to the value the server itself would
// make of the same text (numbers exactly, dates and times to the
// ten-thousandth of a second). Anything else gives nullopt, and the caller
// sends the text for the server to convert (or refuse) as it always does.

// [-]digits[.digits] with at most `scale` digits after the point, as a
// number of units of 10^-scale: "-12.5" at scale 2 is -1250.
std::optional<int64_t> readScaled(std::string_view text, int scale);

// [-]digits[.digits][e[+|-]digits], correctly rounded to the nearest double
// or float; finite only. The server's own reading of such texts is off by a
// unit in the last place for many doubles of 16 or 17 digits and refuses
// some that are very small, so these are what make such values travel
// exactly.
std::optional<double> readApproximate(std::string_view text);
std::optional<float> readSingle(std::string_view text);

// The database's DATE (days since 17/11/1858) from MM/DD/YYYY.
std::optional<int32_t> readDate(std::string_view text);

// The database's TIME (ten-thousandths of a second since midnight) from
// HH:MM:SS with up to four digits of fraction after a point.
std::optional<uint32_t> readTime(std::string_view text);

struct TimestampValue
{
    int32_t date = 0;
    uint32_t time = 0;
};
// MM/DD/YYYY, or MM/DD/YYYY HH:MM:SS[.ffff].
std::optional<TimestampValue> readTimestamp(std::string_view text);

} // namespace dravel::db
