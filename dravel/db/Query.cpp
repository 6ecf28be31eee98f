#include "Query.h"

#include "CodePage.h"
#include "Connection.h"
#include "DateTime.h"
#include "FbApi.h"
#include "InlineBlobs.h"
#include "Interrupted.h"
#include "Transaction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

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
    // A BLOB that may travel inside its row (see InlineBlobs.h): where its
    // inline copy, a VARCHAR of its bytes, sits in the message; the BLOB
    // itself is then NULL. Negative when the BLOB always travels as one.
    int inlineOffset = -1;
    unsigned inlineNullOffset = 0;
    // Where a BLOB column's content sits among a copied row's BLOBs.
    int blobIndex = -1;
};

template <class T>
T read(const unsigned char *p)
{
    // Copied bytewise because a byte buffer promises no alignment for T; the caller must have
    // sizeof(T) readable bytes at p.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Texts in UTF-8 become Windows-1252; everything else (OCTETS, NONE, texts
// of a Windows-1252 connection) passes unchanged. On a NONE connection every
// text becomes UTF-8 from its column's own set.
std::string textFromDatabase(std::string_view bytes, const Column &c)
{
    // Tested first: on a NONE connection a UTF-8 column must stay UTF-8 and not reach the
    // Windows-1252 branch.
    if (c.ownCharset)
        return columnTextToUtf8(bytes, c.charset);
    if (c.charset == charsetUtf8 || c.charset == charsetUnicodeFss)
        return utf8ToWin1252(bytes);
    return std::string(bytes);
}

// Whether a column's texts reach the caller as their bytes came: UTF-8 (or
// bytes) on a NONE connection, anything but UTF-8 on the others.
bool passesUnchanged(const Column &c)
{
    bool utf8 = c.charset == charsetUtf8 || c.charset == charsetUnicodeFss;
    return c.ownCharset ? utf8 || c.charset == charset::octets : !utf8;
}

// A CHAR(n) column in a multi-byte set arrives padded to n times the widest
// character; keep n characters, as the column holds them.
std::string_view trimCharPadding(std::string_view utf8, unsigned length, unsigned charset)
{
    unsigned width = charset == charsetUtf8 ? 4 : charset == charsetUnicodeFss ? 3 : 1;
    if (width == 1)
        return utf8;
    // With CHAR(5) in UTF-8, length 20 gives 5 characters: "añb" and two blanks are kept, 6 bytes
    // in all, and the other 14 blanks are dropped.
    size_t chars = length / width;
    size_t pos = 0;
    for (size_t n = 0; n < chars && pos < utf8.size(); ++n) {
        auto c = static_cast<unsigned char>(utf8[pos]);
        // The lead byte tells how many bytes the character takes, for example 0xC3 means 2.
        pos += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    }
    // A last character cut short could put pos past the end, hence the limit.
    return utf8.substr(0, std::min(pos, utf8.size()));
}

// A BLOB inlined in this row: its bytes came inside the message.
bool isInlined(const Column &c, const unsigned char *row)
{
    return c.inlineOffset >= 0 && !read<short>(row + c.inlineNullOffset);
}

std::string_view inlinedBytes(const Column &c, const unsigned char *row)
{
    const unsigned char *p = row + c.inlineOffset;
    return {reinterpret_cast<const char *>(p + 2), read<uint16_t>(p)};
}

bool isNullIn(const Column &c, const unsigned char *row)
{
    return read<short>(row + c.nullOffset) && !isInlined(c, row);
}

// One column's value from a row message; `blobContent` gives a BLOB's
// content from its id.
template <class BlobContent>
Value decodeColumn(const Column &c, const unsigned char *row, BlobContent blobContent)
{
    if (isNullIn(c, row))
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
        std::string content =
            isInlined(c, row) ? std::string(inlinedBytes(c, row)) : blobContent(read<ISC_QUAD>(p));
        // The content is the value already unless a text needs converting.
        if (c.subType != 1 || passesUnchanged(c))
            return Value::text(std::move(content));
        return Value::text(textFromDatabase(content, c));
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
    size_t blobColumns = 0;
    // Counted while preparing, when the BLOBs' lengths were read.
    std::optional<int64_t> countedRows;

    // For the calls made once per row: fetches and BLOB reads. The engine
    // writes it on every call; on a line of its own, so that a thread
    // decoding copied rows (which reads the columns above) does not lose
    // its cache line to the fetching thread at every row.
    alignas(64) fb::Status rowStatus;

    // Reads a BLOB into `content`, reusing its memory.
    void readBlob(Transaction &transaction, ISC_QUAD id, std::string &content)
    {
        content.clear();
        // The status object is shared with next(), so fetches and BLOB reads on one query must not
        // overlap, even though value() and readRow() are const.
        fb::guarded(rowStatus, [&](ThrowStatusWrapper *status) {
            fb::Ref<IBlob> blob(transaction.connection().attachment()->openBlob(
                status, transaction.handle(), &id, 0, nullptr));
            char chunk[32768];
            for (;;) {
                unsigned got = 0;
                // A segment longer than the chunk arrives in pieces, 40000 bytes as 32768 and
                // 7232, so only the no-data result ends the loop.
                int rc = blob->getSegment(status, sizeof chunk, chunk, &got);
                if (rc == IStatus::RESULT_NO_DATA)
                    break;
                content.append(chunk, got);
            }
            blob->close(status);
            // A successful close has already released the interface; the wrapper must let go of it
            // or it would be released twice. If close throws, the wrapper still owns it.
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
    // A destructor must not throw, so an Error from closing the cursor is dropped here. Call
    // close() beforehand to learn of it.
    try {
        close();
    } catch (const Error &) {
    }
}

void Query::close()
{
    // Set even without a cursor, so that value() and readRow() refuse the row left in the buffer.
    m_eof = true;
    if (!m_impl->cursor)
        return;
    // Taken out of the wrapper first: whether or not the server call succeeds, the query counts as
    // closed and the cursor is not closed again.
    IResultSet *cursor = m_impl->cursor.release();
    fb::guarded([&](ThrowStatusWrapper *status) {
        try {
            cursor->close(status);
        } catch (...) {
            // Only a successful close releases the interface, so after a failure the reference is
            // given up by hand.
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
    m_impl->blobColumns = 0;
    m_impl->countedRows.reset();
    m_sql = std::move(sql);
}

bool Query::isPrepared() const
{
    return static_cast<bool>(m_impl->statement);
}

struct PreparedSelect
{
    fb::Ref<IStatement> statement;
    fb::Ref<IMessageMetadata> metadata;
    std::vector<Column> columns;
    unsigned messageLength = 0;
};

namespace {

PreparedSelect prepareSelect(Transaction &transaction, const std::string &sql)
{
    Connection &connection = transaction.connection();
    PreparedSelect prepared;
    fb::guarded([&](ThrowStatusWrapper *status) {
        IAttachment *attachment = connection.attachment();
        prepared.statement.reset(
            attachment->prepare(status, transaction.handle(), static_cast<unsigned>(sql.size()),
                                sql.data(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
        fb::Ref<IMessageMetadata> described(prepared.statement->getOutputMetadata(status));
        prepared.metadata.reset(withFirebird4TypesAsText(status, described.get()));
        unsigned count = prepared.metadata->getCount(status);
        prepared.columns.resize(count);
        IMessageMetadata *metadata = prepared.metadata.get();
        for (unsigned i = 0; i < count; ++i) {
            Column &c = prepared.columns[i];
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
        prepared.messageLength = metadata->getMessageLength(status);
    });
    return prepared;
}

// A message of the engine holds at most 64 KB; the inline copies share what
// the columns leave of it.
constexpr unsigned messageLimit = 65535;

unsigned inlineBudget(const PreparedSelect &plain, size_t blobs)
{
    const unsigned headroom = 1024; // alignment, null flags, the length words
    if (blobs == 0 || plain.messageLength + headroom >= messageLimit)
        return 0;
    return std::min<unsigned>(maxInlineBytes, (messageLimit - headroom - plain.messageLength) /
                                                  static_cast<unsigned>(blobs));
}

// The wrapped statement gives the query's columns as they were, then a
// VARCHAR of bytes per inlined BLOB; anything else keeps the plain one.
bool sameColumns(const PreparedSelect &plain, const PreparedSelect &wrapped, size_t copies)
{
    if (wrapped.columns.size() != plain.columns.size() + copies)
        return false;
    for (size_t i = 0; i < plain.columns.size(); ++i) {
        const Column &a = plain.columns[i];
        const Column &b = wrapped.columns[i];
        if (a.type != b.type || a.subType != b.subType || a.scale != b.scale ||
            a.charset != b.charset || a.length != b.length)
            return false;
    }
    for (size_t k = plain.columns.size(); k < wrapped.columns.size(); ++k)
        if (wrapped.columns[k].type != SQL_VARYING || wrapped.columns[k].charset != charset::octets)
            return false;
    return true;
}

} // namespace

// Over the network, BLOBs that fit travel inside their rows (see
// InlineBlobs.h): `prepared` becomes the wrapped statement, its columns
// those of the query still. The BLOBs' lengths decide how wide (one
// statement, whose count of rows is returned). Text BLOBs are inlined only
// where the connection hands every text over in its own set (NONE), so
// that their bytes are the same either way; binary ones are bytes on any
// connection. The embedded engine has no round trips to save: measured, a
// BLOB read inside the row made its export no faster.
std::optional<int64_t> Query::inlineBlobs(PreparedSelect &prepared, const std::string &sql)
{
    Connection &connection = m_transaction.connection();
    bool ownSets = connection.characterSet() == Connection::CharacterSet::None;
    std::vector<int> blobs;
    for (size_t i = 0; i < prepared.columns.size(); ++i) {
        const Column &c = prepared.columns[i];
        if (c.type == SQL_BLOB && (ownSets || c.subType != 1))
            blobs.push_back(static_cast<int>(i));
    }
    unsigned budget = inlineBudget(prepared, blobs.size());
    if (budget == 0)
        return std::nullopt;
    const int columnCount = static_cast<int>(prepared.columns.size());
    std::optional<int64_t> rows;
    try {
        // Read through a query of their own (which returns no BLOB): the
        // SQL goes in the model's Windows-1252 like ours.
        Query lengths(m_transaction);
        lengths.setSql(blobLengthsSql(m_sql, columnCount, blobs));
        lengths.open();
        rows = lengths.value(0).integerValue();
        std::vector<BlobLengths> found(blobs.size());
        int field = 1;
        for (BlobLengths &blob : found) {
            blob.present = lengths.value(field++).integerValue();
            blob.longest = lengths.value(field++).integerValue();
            for (size_t step = 0; step < lengthSteps().size(); ++step)
                blob.longerThanStep.push_back(lengths.value(field++).integerValue());
        }
        lengths.close();
        std::vector<unsigned> widths =
            chooseInlineBytes(*rows, prepared.messageLength, budget, found);
        std::vector<InlinedBlob> inlined;
        for (size_t k = 0; k < blobs.size(); ++k)
            if (widths[k] > 0)
                inlined.push_back({blobs[k], widths[k]});
        if (inlined.empty())
            return rows;
        PreparedSelect wrapped =
            prepareSelect(m_transaction, inlineBlobsSql(sql, columnCount, inlined));
        if (!sameColumns(prepared, wrapped, inlined.size()))
            return rows;
        for (size_t i = 0; i < prepared.columns.size(); ++i) {
            prepared.columns[i].offset = wrapped.columns[i].offset;
            prepared.columns[i].nullOffset = wrapped.columns[i].nullOffset;
        }
        for (size_t k = 0; k < inlined.size(); ++k) {
            Column &c = prepared.columns[static_cast<size_t>(inlined[k].column)];
            const Column &copy = wrapped.columns[prepared.columns.size() + k];
            c.inlineOffset = static_cast<int>(copy.offset);
            c.inlineNullOffset = copy.nullOffset;
        }
        prepared.statement = std::move(wrapped.statement);
        prepared.metadata = std::move(wrapped.metadata);
        prepared.messageLength = wrapped.messageLength;
        return rows;
    } catch (const Interrupted &) {
        throw;
    } catch (const Error &) {
        // A query the wrapping does not suit (not a plain SELECT) keeps its
        // BLOBs as BLOBs; a real fault shows when it runs.
        return rows;
    }
}

void Query::prepare()
{
    if (isPrepared())
        return;
    Connection &connection = m_transaction.connection();
    std::string sql = connection.toConnection(m_sql);
    PreparedSelect prepared = prepareSelect(m_transaction, sql);
    if (connection.isRemote())
        m_impl->countedRows = inlineBlobs(prepared, sql);
    m_impl->buffer.assign(prepared.messageLength, 0);
    // A copied row keeps room for the BLOBs only: rows travel between
    // threads, and every byte of them crosses from one core to the other.
    m_impl->blobColumns = 0;
    for (Column &c : prepared.columns)
        if (c.type == SQL_BLOB)
            c.blobIndex = static_cast<int>(m_impl->blobColumns++);
    m_impl->columns = std::move(prepared.columns);
    m_impl->metadata = std::move(prepared.metadata);
    m_impl->statement = std::move(prepared.statement);
}

bool Query::isOpen() const
{
    return static_cast<bool>(m_impl->cursor);
}

void Query::open()
{
    // Drops a cursor still open but keeps the prepared statement, so opening again reruns the
    // query from its first row.
    close();
    prepare();
    fb::guarded([&](ThrowStatusWrapper *status) {
        // Passing the stored metadata makes rows arrive in the layout that the column offsets
        // describe.
        m_impl->cursor.reset(m_impl->statement->openCursor(status, m_transaction.handle(), nullptr,
                                                           nullptr, m_impl->metadata.get(), 0));
    });
    // Must come before next(), which does nothing while m_eof is set. An empty result sets it
    // again at once.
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
    // Written only when it changes: another thread decoding copied rows
    // reads the members beside it (see readRow).
    if (rc != IStatus::RESULT_OK)
        m_eof = true;
}

int64_t Query::countRows()
{
    if (m_impl->countedRows)
        return *m_impl->countedRows;
    Query count(m_transaction);
    count.setSql("SELECT COUNT(*) FROM (" + m_sql + ")");
    count.open();
    return count.value(0).integerValue();
}

int Query::fieldCount() const
{
    // Zero until prepared; close() keeps the columns, setSql() clears them.
    return static_cast<int>(m_impl->columns.size());
}

const std::string &Query::fieldName(int index) const
{
    // An index out of range throws std::out_of_range; a negative one becomes a huge size_t and
    // throws too.
    return m_impl->columns.at(static_cast<size_t>(index)).name;
}

int Query::fieldIndex(std::string_view name) const
{
    // With duplicate names the first column wins; later ones are reachable by index only.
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
    // The row holds just the BLOB's id, so each call for a BLOB column reads its content from the
    // server again.
    return decodeColumn(c, m_impl->buffer.data(),
                        [&](ISC_QUAD id) { return m_impl->readBlob(m_transaction, id); });
}

void Query::readRow(QueryRow &row) const
{
    if (m_eof)
        throw Error("No hay fila actual");
    row.m_message.assign(m_impl->buffer.begin(), m_impl->buffer.end());
    row.m_blobs.resize(m_impl->blobColumns);
    const unsigned char *message = m_impl->buffer.data();
    for (const Column &c : m_impl->columns)
        if (c.blobIndex >= 0 && !read<short>(message + c.nullOffset))
            m_impl->readBlob(m_transaction, read<ISC_QUAD>(message + c.offset),
                             row.m_blobs[static_cast<size_t>(c.blobIndex)]);
}

Value Query::value(const QueryRow &row, int index) const
{
    const Column &c = m_impl->columns.at(static_cast<size_t>(index));
    return decodeColumn(c, row.m_message.data(),
                        [&](ISC_QUAD) { return row.m_blobs.at(static_cast<size_t>(c.blobIndex)); });
}

int Query::inlinedBlobs() const
{
    return static_cast<int>(std::count_if(m_impl->columns.begin(), m_impl->columns.end(),
                                          [](const Column &c) { return c.inlineOffset >= 0; }));
}

bool Query::isNull(const QueryRow &row, int index) const
{
    return isNullIn(m_impl->columns.at(static_cast<size_t>(index)), row.m_message.data());
}

} // namespace dravel::db
