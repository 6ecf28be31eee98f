/*
 * Runs one SQL statement with its parameters sent in a single message buffer. setSql() rewrites
 * the text to "?" markers and fills m_params with the names found, setParamText() gives those
 * entries their values, and execute() prepares, binds and runs. The marker order in
 * m_impl->positional.names links the two: the server's parameter i takes the value of names[i].
 * The prepared statement lives only within execute(), so each call prepares anew, while text and
 * values stay until close() or the next setSql().
 */
#include "Statement.h"

#include "CodePage.h"
#include "Connection.h"
#include "FbApi.h"
#include "SqlParameters.h"
#include "StatementKind.h"
#include "Transaction.h"
#include "VaryingText.h"

#include <cstring>
#include <vector>

using namespace Firebird;

namespace dravel::db {

namespace {

// Names of the parameters that stand for quoted literals holding a NUL
// byte: no ":NAME" of a text can look like them.
std::string literalName(size_t k)
{
    // Byte 1 followed by the literal's number, counted from zero, so each literal gets a name of
    // its own.
    return std::string("\x01") + std::to_string(k);
}

// A quoted literal that holds a NUL byte leaves the text as a parameter of
// its own (the server converts it as it would the literal): the server would
// read the text only up to the NUL. Returns the literals' values by name.
std::vector<std::pair<std::string, std::string>> bindLiteralsWithNul(PositionalSql &positional)
{
    // Names are rebuilt along with the text, because a literal that becomes "?" takes its place
    // among the existing markers. With "VALUES (?, 'x<NUL>y')" and names {A}, the result is
    // "VALUES (?, ?)" with A followed by the literal's name.
    std::vector<std::pair<std::string, std::string>> literals;
    if (positional.sql.find('\0') == std::string::npos)
        return literals;
    const std::string &sql = positional.sql;
    std::string out;
    std::vector<std::string> names;
    size_t nextName = 0;
    size_t i = 0;
    // Copies from i through the closing mark, or to the end of the text when there is none. Quotes
    // and question marks in that stretch are thereby not taken for literals or markers.
    auto copyUntil = [&](std::string_view closing) {
        size_t end = sql.find(closing, i);
        end = end == std::string::npos ? sql.size() : end + closing.size();
        out.append(sql, i, end - i);
        i = end;
    };
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'') {
            // The literal's end: a quote not followed by another.
            size_t end = i + 1;
            std::string value;
            bool closed = false;
            while (end < sql.size()) {
                if (sql[end] == '\'') {
                    // A doubled quote stands for one quote: 'it''s' gives the value it's. The
                    // value must be unescaped, as it will be bound rather than parsed as SQL.
                    if (end + 1 < sql.size() && sql[end + 1] == '\'') {
                        value += '\'';
                        end += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += sql[end++];
            }
            if (closed && value.find('\0') != std::string::npos) {
                std::string name = literalName(literals.size());
                literals.emplace_back(name, std::move(value));
                names.push_back(name);
                out += '?';
            } else {
                // Other literals are copied as written, with their quotes and doubled quotes. The
                // min() covers an unclosed literal, where end is already the text's size.
                out.append(sql, i, std::min(sql.size(), end + 1) - i);
            }
            i = std::min(sql.size(), end + 1);
        } else if (c == '"') {
            out += c;
            ++i;
            copyUntil("\"");
        } else if (c == '-' && sql.compare(i, 2, "--") == 0) {
            copyUntil("\n");
        } else if (c == '/' && sql.compare(i, 2, "/*") == 0) {
            copyUntil("*/");
        } else {
            // A marker outside literals, quoted identifiers and comments keeps its name, taken in
            // order.
            if (c == '?' && nextName < positional.names.size())
                names.push_back(positional.names[nextName++]);
            out += c;
            ++i;
        }
    }
    positional.sql = std::move(out);
    positional.names = std::move(names);
    return literals;
}

} // namespace

// The rewritten text and its marker names. They must change together, since execute() pairs them
// by position.
struct Statement::Impl
{
    PositionalSql positional;
};

Statement::Statement(Transaction &transaction)
    : m_transaction(transaction), m_impl(std::make_unique<Impl>())
{
}

Statement::~Statement() = default;

void Statement::close()
{
    m_sql.clear();
    m_params.clear();
    m_impl->positional = {};
}

void Statement::setSql(std::string sql)
{
    close();
    m_sql = std::move(sql);
    m_impl->positional = toPositionalParameters(m_sql);
    // A name used twice gets one entry, so a single setParamText() call serves both markers.
    for (const std::string &name : m_impl->positional.names)
        m_params.emplace(name, std::nullopt);
    // Literals get their values here, so the check for missing values in execute() doesn't stop on
    // them. This runs after the loop above, which therefore sees only the names from the text.
    for (auto &[name, value] : bindLiteralsWithNul(m_impl->positional))
        m_params[name] = std::move(value);
}

void Statement::setParamText(std::string_view name, std::string text)
{
    auto it = m_params.find(name);
    if (it == m_params.end())
        throw Error("Parámetro desconocido: "_w + std::string(name));
    it->second = std::move(text);
}

void Statement::execute()
{
    const PositionalSql &positional = m_impl->positional;
    // Checked before the connection or the transaction is touched.
    for (const auto &[name, value] : m_params)
        if (!value)
            throw Error("Parámetro sin valor: :"_w + name);
    Connection &connection = m_transaction.connection();
    // Left after the literals went: a NUL outside them.
    refuseNulBytes(positional.sql);
    std::string sql = connection.toConnection(positional.sql);
    auto sqlLength = static_cast<unsigned>(sql.size());
    IAttachment *attachment = connection.attachment();
    ITransaction *transaction = m_transaction.handle();
    // Cleared before preparing, so that a statement refused or failing from here on doesn't show
    // the previous count.
    m_updatedRows.reset();
    bool none = connection.characterSet() == Connection::CharacterSet::None;
    // A text BLOB is written by us: its content goes in its column's set.
    auto blobInColumnSet = [&](const std::string &text, unsigned set) {
        // The conversion starts from UTF-8, so Windows-1252 texts pass through it first. No result
        // means the column's set lacks some character, and the statement then fails instead of
        // storing altered text.
        std::optional<std::string> own =
            utf8ToColumnText(m_win1252Texts ? win1252ToUtf8(text) : text, set);
        if (!own)
            throw Error("Un texto tiene caracteres que la columna no puede guardar: "_w +
                        (m_win1252Texts ? text : utf8ToWin1252(text)));
        return *own;
    };
    fb::guarded([&](ThrowStatusWrapper *status) {
        // Prepared first, so that its kind is known before it runs.
        fb::Ref<IStatement> statement(attachment->prepare(status, transaction, sqlLength,
                                                          sql.data(), SQL_DIALECT_V6,
                                                          IStatement::PREPARE_PREFETCH_METADATA));
        unsigned type = statement->getType(status);
        refuseTransactionControl(type);
        if (m_dataStatementsOnly)
            refuseNonDataStatement(type, positional.sql);
        auto run = [&](IMessageMetadata *metadata, void *buffer) {
            // A select is opened and closed without fetching a row.
            if (type == isc_info_sql_stmt_select) {
                fb::Ref<IResultSet> cursor(
                    statement->openCursor(status, transaction, metadata, buffer, nullptr, 0));
                cursor->close(status);
                // A successful close() has already freed the cursor, so the Ref must give it up
                // rather than release it again.
                cursor.release();
            } else {
                statement->execute(status, transaction, metadata, buffer, nullptr, nullptr);
                if (type == isc_info_sql_stmt_update)
                    m_updatedRows = statement->getAffectedRecords(status);
            }
        };
        if (positional.names.empty()) {
            run(nullptr, nullptr);
            return;
        }
        fb::Ref<IMessageMetadata> declared(statement->getInputMetadata(status));
        unsigned count = declared->getCount(status);

        // Every parameter travels as text (or as a BLOB id); the server
        // converts the text to the parameter's type.
        std::vector<const std::optional<std::string> *> values(count, nullptr);
        std::vector<std::string> texts(count);
        std::vector<bool> isBlob(count, false);
        // Starting from the declared metadata leaves BLOB parameters with their own type; only the
        // others are redeclared as text below.
        fb::Ref<IMetadataBuilder> builder(declared->getBuilder(status));
        for (unsigned i = 0; i < count; ++i) {
            // For names {A, B, A}, entries 0 and 2 point to the same value in m_params. A marker
            // beyond the names keeps a null pointer and is sent as NULL.
            if (i < positional.names.size())
                values[i] = &m_params.find(positional.names[i])->second;
            const std::optional<std::string> *value = values[i];
            isBlob[i] = declared->getType(status, i) == SQL_BLOB;
            bool textBlob = isBlob[i] && declared->getSubType(status, i) == 1;
            // Binary BLOBs keep their bytes untouched. Text BLOBs on a NONE connection go to the
            // column's set, and everything else goes through the connection's conversion.
            if (value && *value)
                texts[i] = isBlob[i] && !textBlob ? **value
                           : none && textBlob
                               ? blobInColumnSet(**value, declared->getCharSet(status, i))
                               : connection.toConnection(**value);
            if (!isBlob[i]) {
                checkVaryingLength(texts[i].size());
                builder->setType(status, i, SQL_VARYING);
                // The set the caller's text is in: the server converts it.
                builder->setCharSet(status, i,
                                    !none            ? connection.characterSetId()
                                    : m_win1252Texts ? charset::win1252
                                                     : charset::utf8);
                // The length is the value's size in bytes, but at least 1: "abc" declares 3 and an
                // empty text declares 1. The text's real length is packed with it, so it still
                // arrives empty.
                builder->setLength(status, i, static_cast<unsigned>(std::max<size_t>(1, texts[i].size())));
            }
        }
        // Offsets must come from this metadata, not from the declared one, since changing types
        // and lengths moves the fields.
        fb::Ref<IMessageMetadata> metadata(builder->getMetadata(status));
        std::vector<unsigned char> buffer(metadata->getMessageLength(status), 0);
        for (unsigned i = 0; i < count; ++i) {
            unsigned char *p = buffer.data() + metadata->getOffset(status, i);
            // The null indicator is a short: -1 for NULL, 0 for a value.
            short isNull = values[i] && *values[i] ? 0 : -1;
            std::memcpy(buffer.data() + metadata->getNullOffset(status, i), &isNull, sizeof isNull);
            if (isNull)
                continue;
            if (isBlob[i]) {
                // The BLOB is created in the statement's own transaction before the statement
                // runs, and the message carries only its id.
                ISC_QUAD id = fb::writeBlob(status, attachment, transaction, texts[i]);
                std::memcpy(p, &id, sizeof id);
            } else {
                packVarying(p, texts[i]);
            }
        }
        run(metadata.get(), buffer.data());
    });
}

} // namespace dravel::db
