/*
 * Turns one data file statement into the text of a reusable prepared statement plus its values, in
 * a single left-to-right pass. The reader's methods chain with && in the order of the grammar,
 * each moving the shared read position and appending to the shape's sql, so the first false ends
 * the pass and leaves the shape half filled: its contents count only after a true result. Because
 * sql is rebuilt from canonical pieces, differences in case and blanks disappear and equal shapes
 * give equal strings. A separate scan recognises texts made of blanks and comments alone.
 */
#include "ShapedStatement.h"

namespace dravel {

namespace {

using Kind = db::ParameterValue::Kind;

// The most digits an exact number of a statement may have.
constexpr size_t maxExactDigits = 18;

// Plain names are ASCII whatever the locale says a letter is.
bool isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Serves both to read names and to tell where a keyword, NULL or a number ends, so "SETX" is not
// taken for SET.
bool isNameChar(char c)
{
    return isNameStart(c) || isDigit(c) || c == '_' || c == '$';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One pass over the text; every method consumes what it recognises, writes
// the shape's canonical part of it and returns false on anything else.
class ShapeReader
{
public:
    // A shape may be reused from statement to statement. The values are not cleared here:
    // nextValue() overwrites them in place and end() cuts off those left from a longer statement.
    ShapeReader(std::string_view text, ShapedStatement &shape) : m_text(text), m_shape(shape)
    {
        m_shape.sql.clear();
        m_shape.table.clear();
        m_shape.columns.clear();
        m_shape.matching.clear();
        m_shape.isUpdate = false;
    }

    // After UPDATE, the word OR decides between UPDATE OR INSERT and a plain UPDATE. The isUpdate
    // flag is set only for the latter, whose values split into assigned and compared ones.
    bool read()
    {
        blanks();
        if (word("INSERT"))
            return space() && word("INTO") && space() && insertBody() && end();
        if (!word("UPDATE") || !space())
            return false;
        if (word("OR"))
            return space() && word("INSERT") && space() && word("INTO") && space() &&
                   insertBody() && matching() && end();
        m_shape.isUpdate = true;
        return updateBody() && end();
    }

private:
    void blanks()
    {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }

    // A keyword in any letter case, ended by something that is no name
    // character; written in capitals, the blanks after it skipped.
    bool word(std::string_view keyword)
    {
        if (m_text.size() - m_pos < keyword.size())
            return false;
        for (size_t i = 0; i < keyword.size(); ++i)
            if (upper(m_text[m_pos + i]) != keyword[i])
                return false;
        // The position and sql change only once the whole keyword has matched, so a failed call
        // can be followed by a try for another word at the same place.
        size_t after = m_pos + keyword.size();
        if (after < m_text.size() && isNameChar(m_text[after]))
            return false;
        m_pos = after;
        m_shape.sql.append(keyword);
        blanks();
        return true;
    }

    // The canonical blank between two words.
    bool space()
    {
        // Writes only; blanks in the text were already skipped by the previous word() or name().
        // It returns true just so that it can stand in the && chains.
        m_shape.sql += ' ';
        return true;
    }

    // One character of punctuation, blanks around it skipped; written as
    // `written` (the canonical spacing).
    bool punct(char c, std::string_view written)
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        m_shape.sql += written;
        blanks();
        return true;
    }

    // Copies the name in capitals to both `into` and sql; quoted identifiers are refused because a
    // quote is no name start.
    bool name(std::string &into)
    {
        into.clear();
        if (m_pos >= m_text.size() || !isNameStart(m_text[m_pos]))
            return false;
        while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
            into += upper(m_text[m_pos++]);
        m_shape.sql += into;
        blanks();
        return true;
    }

    // "A,B,C" followed by ")".
    bool names(std::vector<std::string> &into)
    {
        std::string one;
        do {
            if (!name(one))
                return false;
            into.push_back(one);
        } while (punct(',', ","));
        return punct(')', ")");
    }

    // "T(A,B) VALUES ('x',NULL)" after INTO.
    bool insertBody()
    {
        if (!name(m_shape.table) || !punct('(', "("))
            return false;
        if (!names(m_shape.columns))
            return false;
        m_shape.sql += ' ';
        if (!word("VALUES") || !punct('(', " ("))
            return false;
        do {
            if (!value(true))
                return false;
        } while (punct(',', ","));
        // No value of an insert is compared, so the first condition lies past the last value. The
        // count check refuses (A,B) VALUES ('x'), which keeps columns[i] and values[i] in step.
        m_shape.firstCondition = m_count;
        return punct(')', ")") && m_count == m_shape.columns.size();
    }

    bool matching()
    {
        if (m_pos >= m_text.size() || m_text[m_pos] == ';')
            return true; // the server matches by the primary key
        m_shape.sql += ' ';
        if (!word("MATCHING") || !punct('(', " ("))
            return false;
        return names(m_shape.matching);
    }

    // The column is recorded just before its value is, for assignments and conditions alike, so
    // both lists keep the same indexes.
    bool assignment(bool assigned)
    {
        std::string column;
        if (!name(column) || !punct('=', "="))
            return false;
        m_shape.columns.push_back(column);
        return value(assigned);
    }

    // "T SET A='x',B=NULL WHERE K='1' AND L='2'".
    bool updateBody()
    {
        if (!name(m_shape.table))
            return false;
        m_shape.sql += ' ';
        if (!word("SET") || !space())
            return false;
        do {
            if (!assignment(true))
                return false;
        } while (punct(',', ","));
        // For SET A='x',B=NULL WHERE K='1' this is 2: values 0 and 1 are assigned, value 2 is
        // compared with K, and columns holds A, B, K.
        m_shape.firstCondition = m_count;
        m_shape.sql += ' ';
        if (!word("WHERE") || !space())
            return false;
        for (;;) {
            if (!assignment(false))
                return false;
            // The blank before AND is written on trial. When no AND follows it is taken back, as
            // the shape would otherwise end in a stray blank.
            size_t mark = m_shape.sql.size();
            m_shape.sql += ' ';
            if (!word("AND")) {
                m_shape.sql.resize(mark);
                return true;
            }
            m_shape.sql += ' ';
        }
    }

    // Accepts one optional semicolon and then nothing but blanks, so a second statement after it
    // makes the whole text fail.
    bool end()
    {
        if (m_pos < m_text.size() && m_text[m_pos] == ';')
            ++m_pos;
        blanks();
        if (m_pos != m_text.size())
            return false;
        m_shape.values.resize(m_count);
        return true;
    }

    // Writes the "?" and hands out its value slot together, so the nth "?" in sql belongs to
    // values[n]. Slots from an earlier statement are reused; only kind and text are reset, and
    // number() sets the unscaled value and scale for the exact kind. The reference holds until the
    // next call, which may grow the vector.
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

    // A value; BLOB literals only where they are assigned.
    bool value(bool assigned)
    {
        std::string_view rest = m_text.substr(m_pos);
        bool read = false;
        if (rest.starts_with('\'')) {
            read = quoted(nextValue(Kind::Text));
        } else if (rest.size() >= 4 && upper(rest[0]) == 'N' && upper(rest[1]) == 'U' &&
                   upper(rest[2]) == 'L' && upper(rest[3]) == 'L') {
            m_pos += 4;
            nextValue(Kind::Null);
            // Refuses a longer word that merely begins with NULL, such as NULLABLE.
            read = atValueEnd();
        } else if (rest.starts_with("::BLOB::'")) {
            if (!assigned)
                return false;
            // Skips the eight characters of the marker and stops on the opening quote, where
            // quoted() expects to start.
            m_pos += 8;
            read = quoted(nextValue(Kind::Blob));
        } else {
            read = number(nextValue(Kind::Exact));
        }
        if (read)
            blanks();
        return read;
    }

    // A literal between single quotes, doubled quotes undone.
    bool quoted(db::ParameterValue &value)
    {
        // Starts after the opening quote. For 'a''b' the first round appends a and one quote, the
        // second appends b and stops past the closing quote, giving a'b. A literal with no closing
        // quote returns false.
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

    // [+-]digits[.digits], as a scaled integer; one of more digits than
    // that holds as its text, which the column's type reads.
    bool number(db::ParameterValue &value)
    {
        size_t start = m_pos;
        bool negative = false;
        if (m_pos < m_text.size() && (m_text[m_pos] == '-' || m_text[m_pos] == '+'))
            negative = m_text[m_pos++] == '-';
        int64_t unscaled = 0;
        size_t digits = 0;
        int scale = 0;
        bool point = false;
        // For -12.50 the digits build 1250 and the two after the point make the scale 2, so the
        // value becomes -1250 with scale 2. A second point ends the loop and is refused below.
        for (; m_pos < m_text.size(); ++m_pos) {
            char c = m_text[m_pos];
            if (c == '.' && !point && digits > 0) {
                point = true;
                continue;
            }
            if (!isDigit(c))
                break;
            // Digits past the limit are counted but not accumulated, which keeps the integer from
            // overflowing; 18 digits always fit in an int64_t. Leading zeros count too.
            if (++digits <= maxExactDigits)
                unscaled = unscaled * 10 + (c - '0');
            scale += point ? 1 : 0;
        }
        // "1." and ".5" and exponents are not in the grammar.
        if (digits == 0 || (point && scale == 0) || !atValueEnd() ||
            (m_pos < m_text.size() && m_text[m_pos] == '.'))
            return false;
        if (digits > maxExactDigits) {
            // The slot was handed out as exact, so its kind is changed here; the text keeps its
            // sign and point as written.
            value.kind = Kind::Text;
            value.text.assign(m_text.substr(start, m_pos - start));
            return true;
        }
        value.unscaled = negative ? -unscaled : unscaled;
        value.scale = scale;
        return true;
    }

    std::string_view m_text;
    ShapedStatement &m_shape;
    // Never passes the end of the text, which the subtraction in word() and the substr in value()
    // rely on.
    size_t m_pos = 0;
    // Values read so far in this statement; values.size() may be larger until end() trims it.
    size_t m_count = 0;
};

} // namespace

bool readShapedStatement(std::string_view text, ShapedStatement &shape)
{
    return ShapeReader(text, shape).read();
}

// An empty text counts as only comments. A line comment runs to the line break or the end of the
// text, while a block comment that is never closed gives false. Block comments do not nest: the
// first closing mark ends one.
bool isOnlyComments(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
        } else if (text.substr(i, 2) == "--") {
            size_t end = text.find_first_of("\r\n", i);
            i = end == std::string_view::npos ? text.size() : end;
        } else if (text.substr(i, 2) == "/*") {
            size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos)
                return false;
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace dravel
