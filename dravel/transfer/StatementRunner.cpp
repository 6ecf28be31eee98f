#include "StatementRunner.h"

#include "BlobParameters.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Statement.h"

#include <algorithm>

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

// Whether every value lands as its literal would: a plain literal becomes a
// BLOB's content only as text the server converts, so such columns, and
// parameters of kinds we do not send, take the statement as written.
bool sendsLikeLiterals(const db::PreparedStatement &prepared, const ShapedStatement &shape)
{
    if (prepared.parameterCount() != shape.values.size())
        return false;
    for (size_t i = 0; i < shape.values.size(); ++i) {
        ParameterType type = prepared.parameterType(i);
        const db::ParameterValue &value = shape.values[i];
        if (type == ParameterType::Other)
            return false;
        if (type == ParameterType::Blob && value.kind != Kind::Null && value.kind != Kind::Blob)
            return false;
        if (i >= shape.firstCondition && type == ParameterType::Exact && value.kind == Kind::Text &&
            !isExactAtScale(value.text, prepared.parameterScale(i)))
            return false;
    }
    return true;
}

} // namespace

StatementRunner::StatementRunner(db::Statement &statement)
    : m_statement(statement), m_prepared(statement.transaction())
{
}

db::PreparedStatement *StatementRunner::preparedFor(const std::string &text, ShapedStatement &shape)
{
    if (!readShapedStatement(text, shape))
        return nullptr;
    db::PreparedStatement *prepared = m_prepared.find(shape.sql);
    return prepared && sendsLikeLiterals(*prepared, shape) ? prepared : nullptr;
}

std::optional<uint64_t> StatementRunner::run(const std::string &text)
{
    if (db::PreparedStatement *prepared = preparedFor(text, m_shape)) {
        try {
            uint64_t changed = prepared->execute(m_shape.values);
            ++m_preparedRuns;
            return prepared->isUpdate() ? std::optional(changed) : std::nullopt;
        } catch (const Interrupted &) {
            throw; // ends the whole run: nothing runs again
        } catch (const Error &) {
            // A failed statement changes nothing; as written it fails
            // (or not) with the server's own message.
        }
    }
    return runAsWritten(text);
}

std::optional<uint64_t> StatementRunner::runAsWritten(const std::string &text)
{
    m_statement.close();
    BlobBoundStatement bound = bindBlobLiterals(text);
    m_statement.setSql(std::move(bound.sql));
    for (size_t k = 0; k < bound.blobs.size(); ++k)
        m_statement.setParamText("BLOB" + std::to_string(k + 1), std::move(bound.blobs[k]));
    m_statement.execute();
    return m_statement.updatedRows();
}

} // namespace dravel
