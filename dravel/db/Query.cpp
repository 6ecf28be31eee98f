#include "Query.h"

#include "CodePage.h"
#include "Connection.h"
#include "DateTime.h"
#include "FbApi.h"
#include "Transaction.h"

#include <cstring>

using namespace Firebird;

namespace dravel::db {

namespace {

constexpr unsigned charsetUnicodeFss = 3;
constexpr unsigned charsetUtf8 = 4;

// The message types of Firebird 4's INT128, DECFLOAT and WITH TIME ZONE
// types, which Firebird 3's headers do not name. Connection binds them to
// texts for the whole session; a statement that still describes one
// (a session whose bind was changed) has it coerced to the same text here.
bool isFirebird4Type(unsigned type)
{
    switch (type) {
    case 32748: // TIMESTAMP WITH TIME ZONE, extended
    case 32750: // TIME WITH TIME ZONE, extended
    case 32752: // INT128
    case 32754: // TIMESTAMP WITH TIME ZONE
    case 32756: // TIME WITH TIME ZONE
    case 32760: // DECFLOAT(16)
    case 32762: // DECFLOAT(34)
        return true;
    default:
        return false;
    }
}

// Room for the longest of their texts: a time stamp with a zone's name.
constexpr unsigned firebird4TextLength = 96;

// The output message with every Firebird 4 type read as the server's text.
IMessageMetadata *withFirebird4TypesAsText(ThrowStatusWrapper *status, IMessageMetadata *described)
{
    unsigned count = described->getCount(status);
    bool any = false;
    for (unsigned i = 0; i < count && !any; ++i)
        any = isFirebird4Type(described->getType(status, i));
    if (!any) {
        described->addRef();
        return described;
    }
    fb::Ref<IMetadataBuilder> builder(described->getBuilder(status));
    for (unsigned i = 0; i < count; ++i) {
        if (!isFirebird4Type(described->getType(status, i)))
            continue;
        builder->setType(status, i, SQL_VARYING);
        builder->setSubType(status, i, 0);
        builder->setScale(status, i, 0);
        builder->setCharSet(status, i, 0);
        builder->setLength(status, i, firebird4TextLength);
    }
    return builder->getMetadata(status);
}

struct Column
{
    std::string name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned charset = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    // Read on a NONE connection: the bytes are in the column's own set and
    // become UTF-8 here.
    bool ownCharset = false;
};

template <class T>
T read(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Texts in UTF-8 become Windows-1252; everything else (OCTETS, NONE, texts
// of a Windows-1252 connection) passes unchanged. On a NONE connection every
// text becomes UTF-8 from its column's own set.
std::string textFromDatabase(std::string_view bytes, const Column &c)
{
    if (c.ownCharset)
        return columnTextToUtf8(bytes, c.charset);
    if (c.charset == charsetUtf8 || c.charset == charsetUnicodeFss)
        return utf8ToWin1252(bytes);
    return std::string(bytes);
}

// A CHAR(n) column in a multi-byte set arrives padded to n times the widest
// character; keep n characters, as the column holds them.
std::string_view trimCharPadding(std::string_view utf8, unsigned length, unsigned charset)
{
    unsigned width = charset == charsetUtf8 ? 4 : charset == charsetUnicodeFss ? 3 : 1;
    if (width == 1)
        return utf8;
    size_t chars = length / width;
    size_t pos = 0;
    for (size_t n = 0; n < chars && pos < utf8.size(); ++n) {
        auto c = static_cast<unsigned char>(utf8[pos]);
        pos += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    }
    return utf8.substr(0, std::min(pos, utf8.size()));
}

// One column's value from a row message; `blobContent` gives a BLOB's
// content from its id.
template <class BlobContent>
Value decodeColumn(const Column &c, const unsigned char *row, BlobContent blobContent)
{
    if (read<short>(row + c.nullOffset))
        return Value::null();
    const unsigned char *p = row + c.offset;
    auto numeric = [&](int64_t unscaled) {
        return c.scale < 0 ? Value::decimal(unscaled, -c.scale) : Value::integer(unscaled);
    };
    switch (c.type) {
    case SQL_TEXT: {
        std::string_view bytes(reinterpret_cast<const char *>(p), c.length);
        return Value::text(textFromDatabase(trimCharPadding(bytes, c.length, c.charset), c));
    }
    case SQL_VARYING: {
        auto length = read<uint16_t>(p);
        return Value::text(
            textFromDatabase(std::string_view(reinterpret_cast<const char *>(p + 2), length), c));
    }
    case SQL_SHORT:
        return numeric(read<int16_t>(p));
    case SQL_LONG:
        return numeric(read<int32_t>(p));
    case SQL_INT64:
        return numeric(read<int64_t>(p));
    case SQL_FLOAT:
        return Value::single(read<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Value::real(read<double>(p));
    case SQL_BOOLEAN:
        return Value::boolean(*p != 0);
    case SQL_TYPE_DATE:
        return Value::dateTime(fromFirebirdDate(read<int32_t>(p)));
    case SQL_TYPE_TIME:
        return Value::timeOfDay(fromFirebirdTime(read<uint32_t>(p)));
    case SQL_TIMESTAMP: {
        double date = fromFirebirdDate(read<int32_t>(p));
        double time = fromFirebirdTime(read<uint32_t>(p + 4));
        return Value::dateTime(date < 0 ? date - time : date + time);
    }
    case SQL_BLOB: {
        std::string content = blobContent(read<ISC_QUAD>(p));
        return Value::text(c.subType == 1 ? textFromDatabase(content, c) : std::move(content));
    }
    case SQL_NULL:
        return Value::null();
    default:
        throw Error("Tipo de columna no soportado en " + c.name);
    }
}

} // namespace

struct Query::Impl
{
    fb::Ref<IStatement> statement;
    fb::Ref<IMessageMetadata> metadata;
    fb::Ref<IResultSet> cursor;
    std::vector<unsigned char> buffer;
    std::vector<Column> columns;

    // For the calls made once per row: fetches and BLOB reads.
    fb::Status rowStatus;

    // Reads a BLOB into `content`, reusing its memory.
    void readBlob(Transaction &transaction, ISC_QUAD id, std::string &content)
    {
        content.clear();
        fb::guarded(rowStatus, [&](ThrowStatusWrapper *status) {
            fb::Ref<IBlob> blob(transaction.connection().attachment()->openBlob(
                status, transaction.handle(), &id, 0, nullptr));
            char chunk[32768];
            for (;;) {
                unsigned got = 0;
                int rc = blob->getSegment(status, sizeof chunk, chunk, &got);
                if (rc == IStatus::RESULT_NO_DATA)
                    break;
                content.append(chunk, got);
            }
            blob->close(status);
            blob.release();
        });
    }

    std::string readBlob(Transaction &transaction, ISC_QUAD id)
    {
        std::string content;
        readBlob(transaction, id, content);
        return content;
    }
};

Query::Query(Transaction &transaction) : m_transaction(transaction), m_impl(std::make_unique<Impl>())
{
}

Query::~Query()
{
    try {
        close();
    } catch (const Error &) {
    }
}

void Query::close()
{
    m_eof = true;
    if (!m_impl->cursor)
        return;
    IResultSet *cursor = m_impl->cursor.release();
    fb::guarded([&](ThrowStatusWrapper *status) {
        try {
            cursor->close(status);
        } catch (...) {
            cursor->release();
            throw;
        }
    });
}

void Query::setSql(std::string sql)
{
    close();
    m_impl->statement.reset();
    m_impl->metadata.reset();
    m_impl->columns.clear();
    m_sql = std::move(sql);
}

bool Query::isPrepared() const
{
    return static_cast<bool>(m_impl->statement);
}

void Query::prepare()
{
    if (isPrepared())
        return;
    Connection &connection = m_transaction.connection();
    std::string sql = connection.toConnection(m_sql);
    fb::guarded([&](ThrowStatusWrapper *status) {
        IAttachment *attachment = connection.attachment();
        fb::Ref<IStatement> statement(attachment->prepare(
            status, m_transaction.handle(), static_cast<unsigned>(sql.size()), sql.data(),
            SQL_DIALECT_V6,
            IStatement::PREPARE_PREFETCH_METADATA));
        fb::Ref<IMessageMetadata> described(statement->getOutputMetadata(status));
        fb::Ref<IMessageMetadata> metadata(withFirebird4TypesAsText(status, described.get()));
        unsigned count = metadata->getCount(status);
        std::vector<Column> columns(count);
        for (unsigned i = 0; i < count; ++i) {
            Column &c = columns[i];
            c.name = connection.fromConnection(metadata->getAlias(status, i));
            c.type = metadata->getType(status, i);
            c.subType = metadata->getSubType(status, i);
            c.scale = metadata->getScale(status, i);
            c.charset = metadata->getCharSet(status, i);
            c.length = metadata->getLength(status, i);
            c.offset = metadata->getOffset(status, i);
            c.nullOffset = metadata->getNullOffset(status, i);
            c.ownCharset = connection.characterSet() == Connection::CharacterSet::None;
        }
        m_impl->buffer.assign(metadata->getMessageLength(status), 0);
        m_impl->columns = std::move(columns);
        m_impl->metadata = std::move(metadata);
        m_impl->statement = std::move(statement);
    });
}

bool Query::isOpen() const
{
    return static_cast<bool>(m_impl->cursor);
}

void Query::open()
{
    close();
    prepare();
    fb::guarded([&](ThrowStatusWrapper *status) {
        m_impl->cursor.reset(m_impl->statement->openCursor(status, m_transaction.handle(), nullptr,
                                                           nullptr, m_impl->metadata.get(), 0));
    });
    m_eof = false;
    next();
}

void Query::next()
{
    if (m_eof || !m_impl->cursor)
        return;
    int rc = fb::guarded(m_impl->rowStatus, [&](ThrowStatusWrapper *status) {
        return m_impl->cursor->fetchNext(status, m_impl->buffer.data());
    });
    m_eof = rc != IStatus::RESULT_OK;
}

int64_t Query::countRows()
{
    Query count(m_transaction);
    count.setSql("SELECT COUNT(*) FROM (" + m_sql + ")");
    count.open();
    return count.value(0).integerValue();
}

int Query::fieldCount() const
{
    return static_cast<int>(m_impl->columns.size());
}

const std::string &Query::fieldName(int index) const
{
    return m_impl->columns.at(static_cast<size_t>(index)).name;
}

int Query::fieldIndex(std::string_view name) const
{
    for (size_t i = 0; i < m_impl->columns.size(); ++i)
        if (m_impl->columns[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool Query::isBlob(int index) const
{
    return m_impl->columns.at(static_cast<size_t>(index)).type == SQL_BLOB;
}

bool Query::isArray(int index) const
{
    return m_impl->columns.at(static_cast<size_t>(index)).type == SQL_ARRAY;
}

bool Query::isBinary(int index) const
{
    const Column &c = m_impl->columns.at(static_cast<size_t>(index));
    if (c.type == SQL_BLOB)
        return c.subType != 1;
    return (c.type == SQL_TEXT || c.type == SQL_VARYING) && c.charset == charset::octets;
}

Temporal Query::temporal(int index) const
{
    switch (m_impl->columns.at(static_cast<size_t>(index)).type) {
    case SQL_TYPE_DATE:
        return Temporal::Date;
    case SQL_TYPE_TIME:
        return Temporal::Time;
    case SQL_TIMESTAMP:
        return Temporal::Timestamp;
    default:
        return Temporal::Unknown;
    }
}

Value Query::value(std::string_view name) const
{
    int index = fieldIndex(name);
    if (index < 0)
        throw Error("Campo desconocido: " + std::string(name));
    return value(index);
}

Value Query::value(int index) const
{
    if (m_eof)
        throw Error("No hay fila actual");
    const Column &c = m_impl->columns.at(static_cast<size_t>(index));
    return decodeColumn(c, m_impl->buffer.data(),
                        [&](ISC_QUAD id) { return m_impl->readBlob(m_transaction, id); });
}

void Query::readRow(QueryRow &row) const
{
    if (m_eof)
        throw Error("No hay fila actual");
    row.m_message.assign(m_impl->buffer.begin(), m_impl->buffer.end());
    row.m_blobs.resize(m_impl->columns.size());
    const unsigned char *message = m_impl->buffer.data();
    for (size_t i = 0; i < m_impl->columns.size(); ++i) {
        const Column &c = m_impl->columns[i];
        if (c.type == SQL_BLOB && !read<short>(message + c.nullOffset))
            m_impl->readBlob(m_transaction, read<ISC_QUAD>(message + c.offset), row.m_blobs[i]);
    }
}

Value Query::value(const QueryRow &row, int index) const
{
    const Column &c = m_impl->columns.at(static_cast<size_t>(index));
    return decodeColumn(c, row.m_message.data(),
                        [&](ISC_QUAD) { return row.m_blobs.at(static_cast<size_t>(index)); });
}

bool Query::isNull(const QueryRow &row, int index) const
{
    const Column &c = m_impl->columns.at(static_cast<size_t>(index));
    return read<short>(row.m_message.data() + c.nullOffset) != 0;
}

} // namespace dravel::db
