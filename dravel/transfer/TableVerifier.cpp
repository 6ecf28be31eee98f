#include "TableVerifier.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/DateTime.h"
#include "db/Error.h"
#include "db/FieldType.h"
#include "db/Interrupted.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "model/ExportTemplate.h"
#include "model/ValueText.h"

#include <cstring>

namespace dravel {

namespace {

bool isBlobType(uint8_t type)
{
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

std::vector<std::string> orderNames(const TExpTable &table)
{
    std::vector<std::string> names = table.PrimaryKeyNames();
    if (names.empty())
        for (const auto &field : table.Fields)
            if (!isBlobType(field->Type) && field->Type != ftUnknown)
                names.push_back(field->Name);
    return names;
}

// A total order close to the server's: numbers and date-times by value,
// texts by their bytes, NULL first. Where it differs from the server's
// collation, only the naming of a difference (missing or extra) suffers;
// equal tables always read as equal.
int compareValues(const Value &a, const Value &b)
{
    auto rank = [](const Value &v) {
        return v.isNull() ? 0 : v.kind() == Value::Kind::Text ? 2 : 1;
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (a.isNull())
        return 0;
    if (a.kind() == Value::Kind::Text) {
        int c = a.textValue().compare(b.textValue());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    auto number = [](const Value &v) -> long double {
        switch (v.kind()) {
        case Value::Kind::Integer:
            return static_cast<long double>(v.integerValue());
        case Value::Kind::Boolean:
            return v.booleanValue() ? 1 : 0;
        case Value::Kind::Double:
            return v.doubleValue();
        case Value::Kind::Single:
            return v.singleValue();
        case Value::Kind::DateTime:
            return v.dateTimeValue();
        case Value::Kind::Decimal: {
            long double x = static_cast<long double>(v.decimalValue().unscaled);
            for (int i = 0; i < v.decimalValue().scale; ++i)
                x /= 10;
            return x;
        }
        default:
            return 0;
        }
    };
    long double x = number(a);
    long double y = number(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Whether two databases hold the same value: texts, BLOBs and OCTETS byte
// for byte (on NONE connections, texts as UTF-8 from each column's own set),
// numbers exactly, date-times to the ten-thousandth of a second. Nothing of
// what a data file can carry enters into it.
bool sameValue(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.kind() == Value::Kind::Text || b.kind() == Value::Kind::Text)
        return a.kind() == b.kind() && a.textValue() == b.textValue();
    if (a.kind() == Value::Kind::DateTime || b.kind() == Value::Kind::DateTime)
        return a.kind() == b.kind() &&
               decodeDateTime(a.dateTimeValue()) == decodeDateTime(b.dateTimeValue());
    // Integers, exact decimals of any scale, the shortest digits of floats
    // (distinct for distinct numbers), Booleans.
    return literalText(a) == literalText(b);
}

// On a NONE connection the SQL goes in the database's own encoding, so that
// a filter's text bound compares with the columns as they hold their texts.
std::string sqlFor(db::Query &query, const std::string &sql)
{
    db::Connection &connection = query.transaction().connection();
    if (connection.characterSet() != db::Connection::CharacterSet::None)
        return sql;
    std::string set = connection.defaultCharacterSet();
    return set == "UTF8" || set == "UNICODE_FSS" ? win1252ToUtf8(sql) : sql;
}

// One side of the comparison: the query with the column positions it needs.
class Side
{
public:
    Side(db::Query &query, const std::string &sql, const std::vector<std::string> &keys,
         const std::vector<const TTableField *> &fields)
        : m_query(query)
    {
        m_query.close();
        m_query.setSql(sqlFor(query, sql));
        m_query.prepare();
        m_ownCharsets =
            query.transaction().connection().characterSet() == db::Connection::CharacterSet::None;
        for (const std::string &key : keys)
            m_keys.push_back(column(key));
        for (const TTableField *field : fields) {
            int c = column(field->Name);
            if (!m_query.isArray(c)) {
                m_fields.push_back(c);
                m_names.push_back(field->Name);
            }
        }
        m_query.open();
    }
    ~Side() { m_query.close(); }

    bool atEnd() const { return m_query.eof(); }
    void next()
    {
        m_query.next();
        ++m_rows;
    }
    int64_t rows() const { return m_rows; }

    std::vector<Value> key() const
    {
        std::vector<Value> values;
        for (int c : m_keys)
            values.push_back(m_query.value(c));
        return values;
    }
    // The name of the first field whose value differs from the other
    // side's current row; empty when none does.
    std::string firstDifference(const Side &other) const
    {
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (!sameValue(m_query.value(m_fields[i]), other.m_query.value(other.m_fields[i])))
                return m_names[i];
        return {};
    }
    std::string keyText(const std::vector<std::string> &names) const
    {
        std::string text;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            Value key = m_query.value(m_keys[i]);
            if (m_ownCharsets && key.kind() == Value::Kind::Text)
                key = Value::text(utf8ToWin1252(key.textValue())); // for the report
            text +=
                (i ? " AND " : "") + names[i] + "=" + FormatValue(key, m_query.temporal(m_keys[i]));
        }
        return text;
    }

private:
    int column(const std::string &name) const
    {
        int c = m_query.fieldIndex(name);
        if (c < 0)
            throw Error("Campo desconocido: " + name);
        return c;
    }

    db::Query &m_query;
    std::vector<int> m_keys;
    std::vector<int> m_fields;
    std::vector<std::string> m_names;
    bool m_ownCharsets = false;
    int64_t m_rows = 0;
};

int compareKeys(const std::vector<Value> &a, const std::vector<Value> &b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (int c = compareValues(a[i], b[i]))
            return c;
    return 0;
}

} // namespace

TableComparison compareTable(const TExpTable &table, db::Query &a, db::Query &b, size_t keep)
{
    table.checkNames();
    TableComparison result;
    result.table = table.TableName;
    std::vector<std::string> keys = orderNames(table);
    std::string sql = table.SelectSQL;
    for (size_t i = 0; i < keys.size(); ++i)
        sql += (i ? ", " : " ORDER BY ") + keys[i] + " NULLS FIRST";
    std::vector<const TTableField *> fields = table.WritableFields();
    Side left(a, sql, keys, fields);
    Side right(b, sql, keys, fields);
    auto note = [&](const std::string &what, const Side &side) {
        if (result.differences.size() < keep)
            result.differences.push_back(what + side.keyText(keys));
        ++result.differenceCount;
    };
    while (!left.atEnd() || !right.atEnd()) {
        int order = left.atEnd() ? 1 : right.atEnd() ? -1 : compareKeys(left.key(), right.key());
        if (order < 0) {
            note("falta en B: ", left);
            left.next();
        } else if (order > 0) {
            note("sobra en B: ", right);
            right.next();
        } else {
            std::string field = left.firstDifference(right);
            if (!field.empty())
                note("distinta en " + field + ": ", left);
            left.next();
            right.next();
        }
    }
    result.rowsA = left.rows();
    result.rowsB = right.rows();
    return result;
}

std::vector<TableComparison> compareTemplate(TExportTemplate &tpl, db::Query &a, db::Query &b,
                                             size_t keep)
{
    std::vector<TableComparison> results;
    auto compare = [&](TExpTable &table) {
        try {
            table.ReadComputedFields();
            results.push_back(compareTable(table, a, b, keep));
        } catch (const Interrupted &) {
            throw; // no table after it can be read either
        } catch (const Error &e) {
            TableComparison failed;
            failed.table = table.TableName;
            failed.problem = e.what();
            results.push_back(std::move(failed));
        }
    };
    for (auto &master : tpl.MasterTables) {
        if (!master->Selected)
            continue;
        master->BuildSelect();
        compare(*master);
        for (auto &slave : master->SlaveTables)
            compare(*slave);
    }
    return results;
}

} // namespace dravel
