#include "Statement.h"

#include "CodePage.h"
#include "Connection.h"
#include "FbApi.h"
#include "SqlParameters.h"
#include "StatementKind.h"
#include "Transaction.h"

#include <cstring>
#include <vector>

using namespace Firebird;

namespace dravel::db {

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
    for (const std::string &name : m_impl->positional.names)
        m_params.emplace(name, std::nullopt);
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
    for (const auto &[name, value] : m_params)
        if (!value)
            throw Error("Parámetro sin valor: :"_w + name);
    Connection &connection = m_transaction.connection();
    std::string sql = connection.toConnection(positional.sql);
    auto sqlLength = static_cast<unsigned>(sql.size());
    IAttachment *attachment = connection.attachment();
    ITransaction *transaction = m_transaction.handle();
    m_updatedRows.reset();
    fb::guarded([&](ThrowStatusWrapper *status) {
        // Prepared first, so that its kind is known before it runs.
        fb::Ref<IStatement> statement(attachment->prepare(status, transaction, sqlLength,
                                                          sql.data(), SQL_DIALECT_V6,
                                                          IStatement::PREPARE_PREFETCH_METADATA));
        unsigned type = statement->getType(status);
        refuseTransactionControl(type);
        auto run = [&](IMessageMetadata *metadata, void *buffer) {
            if (type == isc_info_sql_stmt_select) {
                fb::Ref<IResultSet> cursor(
                    statement->openCursor(status, transaction, metadata, buffer, nullptr, 0));
                cursor->close(status);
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
        fb::Ref<IMetadataBuilder> builder(declared->getBuilder(status));
        for (unsigned i = 0; i < count; ++i) {
            if (i < positional.names.size())
                values[i] = &m_params.find(positional.names[i])->second;
            const std::optional<std::string> *value = values[i];
            isBlob[i] = declared->getType(status, i) == SQL_BLOB;
            bool textBlob = isBlob[i] && declared->getSubType(status, i) == 1;
            if (value && *value)
                texts[i] = isBlob[i] && !textBlob ? **value : connection.toConnection(**value);
            if (!isBlob[i]) {
                builder->setType(status, i, SQL_VARYING);
                builder->setCharSet(status, i, connection.characterSetId());
                builder->setLength(status, i, static_cast<unsigned>(std::max<size_t>(1, texts[i].size())));
            }
        }
        fb::Ref<IMessageMetadata> metadata(builder->getMetadata(status));
        std::vector<unsigned char> buffer(metadata->getMessageLength(status), 0);
        for (unsigned i = 0; i < count; ++i) {
            unsigned char *p = buffer.data() + metadata->getOffset(status, i);
            short isNull = values[i] && *values[i] ? 0 : -1;
            std::memcpy(buffer.data() + metadata->getNullOffset(status, i), &isNull, sizeof isNull);
            if (isNull)
                continue;
            if (isBlob[i]) {
                ISC_QUAD id = fb::writeBlob(status, attachment, transaction, texts[i]);
                std::memcpy(p, &id, sizeof id);
            } else {
                auto length = static_cast<uint16_t>(texts[i].size());
                std::memcpy(p, &length, sizeof length);
                std::memcpy(p + 2, texts[i].data(), texts[i].size());
            }
        }
        run(metadata.get(), buffer.data());
    });
}

} // namespace dravel::db
