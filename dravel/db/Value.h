#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace dravel {

// A tagged value as the database layer delivers column values and as filter
// bounds hold them. NULL is told apart from an empty value; texts are
// Windows-1252 bytes (or raw bytes of binary columns); date-times are day
// counts (see DateTime.h); exact decimals keep their digits.
class Value
{
public:
    enum class Kind { Empty, Null, Integer, Boolean, Double, Single, Decimal, DateTime, Text };

    struct Decimal
    {
        int64_t unscaled = 0;
        int scale = 0; // digits after the point
        bool operator==(const Decimal &) const = default;
    };

    Value() = default; // empty
    static Value null();
    static Value integer(int64_t v);
    static Value boolean(bool v);
    static Value real(double v);
    static Value single(float v);
    static Value decimal(int64_t unscaled, int scale);
    static Value dateTime(double days);
    // A time of day (day zero) from a TIME column or a time picker; written
    // as a time also at midnight, where a day count alone reads as a date.
    static Value timeOfDay(double fraction);
    static Value text(std::string v);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isEmpty() const { return m_kind == Kind::Empty; }
    bool isTimeOfDay() const { return m_timeOfDay; }

    // Accessors of the stored kind; calling one for another kind is a
    // programming error (std::bad_variant_access).
    int64_t integerValue() const { return std::get<int64_t>(m_data); }
    bool booleanValue() const { return std::get<bool>(m_data); }
    double doubleValue() const { return std::get<double>(m_data); }
    float singleValue() const { return std::get<float>(m_data); }
    Decimal decimalValue() const { return std::get<Decimal>(m_data); }
    double dateTimeValue() const { return std::get<double>(m_data); }
    const std::string &textValue() const { return std::get<std::string>(m_data); }

    // The decimal digits of an exact decimal with its full scale: "-12.50".
    static std::string decimalText(Decimal d);

    bool operator==(const Value &) const = default;

private:
    Kind m_kind = Kind::Empty;
    bool m_timeOfDay = false;
    std::variant<std::monostate, int64_t, bool, double, float, Decimal, std::string> m_data;
};

} // namespace dravel
