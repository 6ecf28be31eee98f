/*
 * Builds values of each kind and writes decimals as exact text. Each factory sets the kind
 * together with data of the matching type, and the two must stay in step for whoever reads the
 * value by its kind.
 */
#include "Value.h"

namespace dravel {

Value Value::null()
{
    Value v;
    v.m_kind = Kind::Null;
    return v;
}

Value Value::integer(int64_t i)
{
    Value v;
    v.m_kind = Kind::Integer;
    v.m_data = i;
    return v;
}

Value Value::boolean(bool b)
{
    Value v;
    v.m_kind = Kind::Boolean;
    v.m_data = b;
    return v;
}

Value Value::real(double d)
{
    Value v;
    v.m_kind = Kind::Double;
    v.m_data = d;
    return v;
}

Value Value::single(float f)
{
    Value v;
    v.m_kind = Kind::Single;
    v.m_data = f;
    return v;
}

// The scale counts decimals as a positive number: 1250 at scale 2 is 12.50.
Value Value::decimal(int64_t unscaled, int scale)
{
    Value v;
    v.m_kind = Kind::Decimal;
    v.m_data = Decimal{unscaled, scale};
    return v;
}

Value Value::dateTime(double days)
{
    Value v;
    v.m_kind = Kind::DateTime;
    v.m_data = days;
    return v;
}

Value Value::timeOfDay(double fraction)
{
    // A time of day keeps the DateTime kind and differs only by its flag, so code that looks at
    // the kind alone takes it for a date-time.
    Value v = dateTime(fraction);
    v.m_timeOfDay = true;
    return v;
}

Value Value::text(std::string s)
{
    Value v;
    v.m_kind = Kind::Text;
    v.m_data = std::move(s);
    return v;
}

std::string Value::decimalText(Decimal d)
{
    bool negative = d.unscaled < 0;
    // Work on the magnitude as unsigned so INT64_MIN stays exact.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(d.unscaled)
                                  : static_cast<uint64_t>(d.unscaled);
    std::string digits = std::to_string(magnitude);
    if (d.scale > 0) {
        auto scale = static_cast<size_t>(d.scale);
        // Pads with zeros so that a digit remains before the point: -5 at scale 2 goes from "5" to
        // "005", "0.05" and finally "-0.05".
        if (digits.size() <= scale)
            digits.insert(0, scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

} // namespace dravel
