#include "ShapedStatement.h"

namespace dravel {

namespace {

using Kind = db::ParameterValue::Kind;

// The most digits an exact number of a statement may have.
constexpr size_t maxExactDigits = 18;

// Plain names are ASCII whatever the locale says a letter is; anything else
// is left to the statement as written.
bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNameChar(char c)
{
    return isNameStart(c) || isDigit(c) || c == '_' || c == '$';
}

// One pass over the text; every method consumes what it recognises, copies
// the shape's part of it and returns false on anything else.
class ShapeReader
{
public:
    ShapeReader(std::string_view text, ShapedStatement &shape) : m_text(text), m_shape(shape)
    {
        m_shape.sql.clear();
    }

    bool read()
    {
        if (keyword("INSERT INTO "))
            return insertBody() && end();
        if (keyword("UPDATE OR INSERT INTO "))
            return insertBody() && matching() && end();
        if (keyword("UPDATE "))
            return updateBody() && end();
        return false;
    }

private:
    bool keyword(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_shape.sql += word;
        m_pos += word.size();
        return true;
    }

    bool name()
    {
        size_t start = m_pos;
        if (m_pos >= m_text.size() || !isNameStart(m_text[m_pos]))
            return false;
        while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
            ++m_pos;
        m_shape.sql.append(m_text.substr(start, m_pos - start));
        return true;
    }

    // "A,B,C" followed by ")"; returns the number of names, 0 on failure.
    size_t names()
    {
        size_t count = 0;
        do {
            if (!name())
                return 0;
            ++count;
        } while (keyword(","));
        return keyword(")") ? count : 0;
    }

    // "(A,B) VALUES ('x',NULL)" after the table name.
    bool insertBody()
    {
        if (!name() || !keyword("("))
            return false;
        size_t columns = names();
        if (columns == 0 || !keyword(" VALUES ("))
            return false;
        size_t first = m_count;
        do {
            if (!value(true))
                return false;
        } while (keyword(","));
        m_shape.firstCondition = m_count;
        return keyword(")") && m_count - first == columns;
    }

    bool matching()
    {
        if (!keyword(" MATCHING (") && !keyword(" MATCHING("))
            return false;
        return names() > 0;
    }

    // "T SET A='x',B=NULL WHERE K='1' AND L='2'".
    bool updateBody()
    {
        if (!name() || !keyword(" SET "))
            return false;
        do {
            if (!name() || !keyword("=") || !value(true))
                return false;
        } while (keyword(","));
        m_shape.firstCondition = m_count;
        if (!keyword(" WHERE "))
            return false;
        do {
            if (!name() || !keyword("=") || !value(false))
                return false;
        } while (keyword(" AND "));
        return true;
    }

    bool end()
    {
        if (m_pos < m_text.size() && m_text[m_pos] == ';')
            ++m_pos;
        if (m_pos != m_text.size())
            return false;
        m_shape.values.resize(m_count);
        return true;
    }

    db::ParameterValue &nextValue(Kind kind)
    {
        if (m_count == m_shape.values.size())
            m_shape.values.emplace_back();
        db::ParameterValue &value = m_shape.values[m_count++];
        value.kind = kind;
        value.text.clear();
        m_shape.sql += '?';
        return value;
    }

    bool atValueEnd() const { return m_pos >= m_text.size() || !isNameChar(m_text[m_pos]); }

    // A value; numbers and BLOB literals only where they are assigned, as
    // a comparison with them is not the same as with a parameter.
    bool value(bool assigned)
    {
        std::string_view rest = m_text.substr(m_pos);
        if (rest.starts_with('\''))
            return quoted(nextValue(Kind::Text));
        if (rest.starts_with("NULL")) {
            m_pos += 4;
            nextValue(Kind::Null);
            return atValueEnd();
        }
        if (!assigned)
            return false;
        if (rest.starts_with("::BLOB::'")) {
            m_pos += 8;
            return quoted(nextValue(Kind::Blob));
        }
        return number(nextValue(Kind::Exact));
    }

    // A literal between single quotes, doubled quotes undone.
    bool quoted(db::ParameterValue &value)
    {
        size_t i = m_pos + 1;
        for (;;) {
            size_t quote = m_text.find('\'', i);
            if (quote == std::string_view::npos)
                return false;
            value.text.append(m_text.substr(i, quote - i));
            if (quote + 1 < m_text.size() && m_text[quote + 1] == '\'') {
                value.text += '\'';
                i = quote + 2;
                continue;
            }
            m_pos = quote + 1;
            return true;
        }
    }

    // [+-]digits[.digits], as a scaled integer.
    bool number(db::ParameterValue &value)
    {
        bool negative = false;
        if (m_pos < m_text.size() && (m_text[m_pos] == '-' || m_text[m_pos] == '+'))
            negative = m_text[m_pos++] == '-';
        int64_t unscaled = 0;
        size_t digits = 0;
        int scale = 0;
        bool point = false;
        for (; m_pos < m_text.size(); ++m_pos) {
            char c = m_text[m_pos];
            if (c == '.' && !point && digits > 0) {
                point = true;
                continue;
            }
            if (!isDigit(c))
                break;
            if (++digits > maxExactDigits)
                return false;
            unscaled = unscaled * 10 + (c - '0');
            scale += point ? 1 : 0;
        }
        // "1." and ".5" and exponents are left to the server's own reading.
        if (digits == 0 || (point && scale == 0) || !atValueEnd() ||
            (m_pos < m_text.size() && m_text[m_pos] == '.'))
            return false;
        value.unscaled = negative ? -unscaled : unscaled;
        value.scale = scale;
        return true;
    }

    std::string_view m_text;
    ShapedStatement &m_shape;
    size_t m_pos = 0;
    size_t m_count = 0;
};

} // namespace

bool readShapedStatement(std::string_view text, ShapedStatement &shape)
{
    return ShapeReader(text, shape).read();
}

} // namespace dravel
