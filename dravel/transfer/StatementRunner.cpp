#include "StatementRunner.h"

#include "BlobParameters.h"
#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/StatementKind.h"
#include "db/Transaction.h"
#include "db/Value.h"

#include <algorithm>
#include <cctype>

namespace dravel {

namespace {

using db::ParameterType;
using Kind = db::ParameterValue::Kind;

// Whether a text compared with an exact number column holds a number of
// that column's scale: the server compares "1.4" with the number 1.4, while
// a parameter would round it to the column's scale first.
bool isExactAtScale(std::string_view text, int scale)
{
    size_t digits = text.starts_with('-') ? 1 : 0;
    size_t point = text.find('.');
    std::string_view whole =
        text.substr(digits, point == std::string_view::npos ? text.npos : point - digits);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    auto allDigits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return allDigits(whole) && (point == std::string_view::npos || allDigits(fraction)) &&
           fraction.size() <= static_cast<size_t>(std::max(scale, 0));
}

// Whether a compared value must stay a literal: a parameter takes the
// column's type, so a number of more decimals than the column keeps would
// be rounded to it and match a row the literal does not.
bool comparedAsLiteral(const db::PreparedStatement &prepared, const ShapedStatement &shape,
                       size_t i)
{
    if (i < shape.firstCondition || prepared.parameterType(i) != ParameterType::Exact)
        return false;
    const db::ParameterValue &value = shape.values[i];
    int scale = prepared.parameterScale(i);
    if (value.kind == Kind::Exact)
        return value.scale > std::max(scale, 0);
    if (value.kind != Kind::Text)
        return false;
    bool ascii = std::all_of(value.text.begin(), value.text.end(),
                             [](char c) { return c >= ' ' && c <= '~'; });
    return ascii && !isExactAtScale(value.text, scale);
}

std::string exactText(const db::ParameterValue &value)
{
    return Value::decimalText({value.unscaled, value.scale});
}

// The shape with the compared values that must stay literals written into
// it, and without them among the parameters. They are plain ASCII, so they
// read the same in every character set.
void inlineComparisons(const db::PreparedStatement &prepared, ShapedStatement &shape)
{
    std::string sql;
    std::vector<db::ParameterValue> values;
    std::vector<std::string> columns;
    size_t next = 0;
    for (char c : shape.sql) {
        if (c != '?') {
            sql += c;
            continue;
        }
        size_t i = next++;
        if (comparedAsLiteral(prepared, shape, i)) {
            const db::ParameterValue &value = shape.values[i];
            if (value.kind == Kind::Exact) {
                sql += exactText(value);
            } else {
                sql += '\'';
                for (char t : value.text)
                    sql += t == '\'' ? std::string("''") : std::string(1, t);
                sql += '\'';
            }
            continue;
        }
        sql += '?';
        values.push_back(std::move(shape.values[i]));
        columns.push_back(shape.columns[i]);
    }
    // Only compared values are written in, so the assignments keep their
    // places before the first condition.
    shape.sql = std::move(sql);
    shape.values = std::move(values);
    shape.columns = std::move(columns);
}

bool needsLiterals(const db::PreparedStatement &prepared, const ShapedStatement &shape)
{
    if (prepared.parameterCount() != shape.values.size())
        return false;
    for (size_t i = shape.firstCondition; i < shape.values.size(); ++i)
        if (comparedAsLiteral(prepared, shape, i))
            return true;
    return false;
}

// Over a NONE connection the server would take a literal's bytes as they
// stand: an introducer of the file's encoding ("_UTF8", "_WIN1252") makes
// it convert them into the column's set, or refuse. Only literals with
// other than ASCII in them get it, and none that follows a word (an
// introducer of its own, DATE, X).
std::string withIntroducers(const std::string &sql, std::string_view introducer)
{
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        if (sql[i] != '\'') {
            out += sql[i++];
            continue;
        }
        size_t end = i + 1;
        bool wide = false;
        for (; end < sql.size(); ++end) {
            if (sql[end] == '\'') {
                if (end + 1 < sql.size() && sql[end + 1] == '\'') {
                    ++end;
                    continue;
                }
                break;
            }
            wide |= static_cast<unsigned char>(sql[end]) >= 0x80;
        }
        size_t before = out.find_last_not_of(" \t\r\n");
        bool afterWord =
            before != std::string::npos && (std::isalnum(static_cast<unsigned char>(out[before])) ||
                                            out[before] == '_' || out[before] == '$');
        if (wide && !afterWord)
            out.append(introducer).append(" ");
        size_t stop = std::min(end + 1, sql.size());
        out.append(sql, i, stop - i);
        i = stop;
    }
    return out;
}

// The text with the contents of its quoted literals left out.
std::string withoutLiterals(std::string_view text)
{
    std::string out;
    bool inside = false;
    for (char c : text) {
        if (c == '\'')
            inside = !inside;
        else if (!inside)
            out += c;
    }
    return out;
}

} // namespace

StatementRunner::StatementRunner(db::Statement &statement, bool anySql, bool win1252Texts)
    : m_statement(statement), m_anySql(anySql), m_win1252Texts(win1252Texts),
      m_prepared(statement.transaction())
{
}

bool StatementRunner::speaksNone() const
{
    return m_statement.transaction().connection().characterSet() ==
           db::Connection::CharacterSet::None;
}

void StatementRunner::textsToUtf8(const db::PreparedStatement &prepared,
                                  ShapedStatement &shape) const
{
    if (!m_win1252Texts || !speaksNone() || prepared.parameterCount() != shape.values.size())
        return;
    for (size_t i = 0; i < shape.values.size(); ++i) {
        db::ParameterValue &value = shape.values[i];
        if ((value.kind == Kind::Text || value.kind == Kind::Blob) &&
            !prepared.parameterTakesBytes(i))
            value.text = win1252ToUtf8(value.text);
    }
}

db::PreparedStatement *StatementRunner::preparedFor(const std::string &text, ShapedStatement &shape)
{
    if (!readShapedStatement(text, shape))
        return nullptr;
    db::PreparedStatement *prepared = nullptr;
    try {
        prepared = &m_prepared.find(shape.sql);
    } catch (const Interrupted &) {
        throw;
    } catch (const Error &) {
        return nullptr; // run() reports the refusal, without asking again
    }
    if (needsLiterals(*prepared, shape))
        return nullptr;
    textsToUtf8(*prepared, shape);
    return prepared;
}

std::optional<uint64_t> StatementRunner::run(const std::string &text)
{
    if (readShapedStatement(text, m_shape))
        return runShaped(m_shape);
    if (m_anySql || isOnlyComments(text))
        return runAsWritten(text);
    // Said as such: the server would have read the statement only up to it.
    db::refuseNulBytes(withoutLiterals(text));
    throw Error("Sentencia no permitida en un fichero de datos"_w);
}

std::optional<uint64_t> StatementRunner::runShaped(ShapedStatement &shape)
{
    db::PreparedStatement *prepared = &m_prepared.find(shape.sql);
    if (needsLiterals(*prepared, shape)) {
        inlineComparisons(*prepared, shape);
        prepared = &m_prepared.find(shape.sql);
    }
    textsToUtf8(*prepared, shape);
    uint64_t changed = 0;
    try {
        changed = prepared->execute(shape.values);
    } catch (const Interrupted &) {
        throw;
    } catch (const Error &) {
        if (std::optional<size_t> unfit = prepared->unfitText())
            throw unfitText(shape, *unfit);
        throw;
    }
    ++m_preparedRuns;
    return prepared->isUpdate() ? std::optional(changed) : std::nullopt;
}

const std::vector<std::string> &StatementRunner::primaryKey(const std::string &table)
{
    auto known = m_keys.find(table);
    if (known != m_keys.end())
        return known->second;
    std::vector<std::string> names;
    // The table's name is a plain identifier (ShapedStatement reads no other).
    db::Query query(m_statement.transaction());
    query.setSql("SELECT TRIM(TRAILING FROM S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                 "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                 "WHERE RC.RDB$RELATION_NAME = '" +
                 table +
                 "' AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                 "ORDER BY S.RDB$FIELD_POSITION");
    for (query.open(); !query.eof(); query.next())
        names.push_back(query.value(0).textValue());
    return m_keys.emplace(table, std::move(names)).first->second;
}

Error StatementRunner::unfitText(const ShapedStatement &shape, size_t value)
{
    bool utf8 = speaksNone();
    auto shown = [&](const db::ParameterValue &v) {
        if (v.kind == Kind::Null)
            return std::string("NULL");
        if (v.kind == Kind::Exact)
            return exactText(v);
        return "'" + (utf8 ? utf8ToWin1252(v.text) : v.text) + "'";
    };
    // The row's key: what an UPDATE compares, the MATCHING columns, or the
    // table's primary key among the values.
    std::vector<std::string> keyColumns;
    if (shape.isUpdate)
        keyColumns.assign(shape.columns.begin() + static_cast<long>(shape.firstCondition),
                          shape.columns.end());
    else if (!shape.matching.empty())
        keyColumns = shape.matching;
    else {
        try {
            keyColumns = primaryKey(shape.table);
        } catch (const Interrupted &) {
            throw;
        } catch (const Error &) {
            // Named without its key, then.
        }
    }
    std::string key;
    for (const std::string &column : keyColumns) {
        size_t from = shape.isUpdate ? shape.firstCondition : 0;
        auto at =
            std::find(shape.columns.begin() + static_cast<long>(from), shape.columns.end(), column);
        if (at == shape.columns.end())
            continue;
        key += (key.empty() ? "" : ", ") + column + "=" +
               shown(shape.values[static_cast<size_t>(at - shape.columns.begin())]);
    }
    std::string message = "Un texto tiene caracteres que la columna no puede guardar: tabla " +
                          shape.table + (key.empty() ? "" : ", clave " + key) + ", columna " +
                          shape.columns.at(value) + ", valor " + shown(shape.values.at(value));
    return Error(message);
}

std::optional<uint64_t> StatementRunner::runAsWritten(const std::string &text)
{
    m_statement.close();
    BlobBoundStatement bound = bindBlobLiterals(text);
    if (speaksNone())
        bound.sql = withIntroducers(bound.sql, m_win1252Texts ? "_WIN1252" : "_UTF8");
    m_statement.setSql(std::move(bound.sql));
    for (size_t k = 0; k < bound.blobs.size(); ++k)
        m_statement.setParamText("BLOB" + std::to_string(k + 1), std::move(bound.blobs[k]));
    // The statement component is lent: it is left as it was found.
    struct Texts
    {
        db::Statement &statement;
        ~Texts() { statement.setWin1252Texts(false); }
    } texts{m_statement};
    m_statement.setWin1252Texts(m_win1252Texts);
    m_statement.execute();
    return m_statement.updatedRows();
}

} // namespace dravel
