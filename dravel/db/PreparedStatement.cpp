/*
 * Prepares one statement and runs it with a row of values per call, rebuilding its input message
 * when a value needs a different layout. The constructor asks the server what each parameter is
 * and lays out a first message. `execute` then works in two passes: the first settles how each
 * value travels and converts its text, the second fills the message, writes separate BLOBs and
 * runs the statement. Between the passes, `rebuild` runs if the wanted slots differ from those the
 * buffer was laid out for. The layout, buffers and converted texts live in `Impl` and are reused
 * from one call to the next, so one object cannot serve two calls at once.
 */
#include "PreparedStatement.h"

#include "CodePage.h"
#include "Connection.h"
#include "FbApi.h"
#include "StatementKind.h"
#include "Transaction.h"
#include "TypedText.h"
#include "VaryingText.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace Firebird;

namespace dravel::db {

namespace {

// The ceiling for a text slot and for a text output; a longer BLOB content goes as a separate
// BLOB, while a longer plain text is refused.
constexpr unsigned maxTextLength = maxVaryingLength;
// The least room a text slot starts with, so that texts of varied short lengths do not cause a
// rebuild at each small increase.
constexpr unsigned initialTextLength = 64;
constexpr unsigned charsetOctets = 1;

// A type not named here counts as Exact when it carries a scale, since a scale implies digits
// after a decimal point. Plain integers are Exact too, with scale 0.
ParameterType typeOf(unsigned sqlType, int scale)
{
    switch (sqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
        return ParameterType::Text;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return ParameterType::Exact;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ParameterType::Approximate;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
        return ParameterType::Temporal;
    case SQL_BOOLEAN:
        return ParameterType::Boolean;
    case SQL_BLOB:
        return ParameterType::Blob;
    default:
        return scale == 0 ? ParameterType::Other : ParameterType::Exact;
    }
}

// How one parameter travels in the message: the message is rebuilt only
// when a value needs another form or more room than the current one.
struct Slot
{
    // Blob means a BLOB written separately, whose id goes in the message; a BLOB whose content is
    // inside the message has form Text.
    enum class Form
    {
        Text,
        Exact,
        Blob,
        // A text read into its parameter's own type (see TypedText.h).
        Double,
        Float,
        Date,
        Time,
        Timestamp
    };
    Form form = Form::Text;
    unsigned capacity = 0; // Text
    int scale = 0;         // Exact
    bool octets = false;   // Text: raw bytes, for the content of a binary BLOB
    // Compares every field, and a difference means a rebuild. A form must therefore leave the
    // fields it does not use at their defaults, or two identical layouts would look different.
    bool operator==(const Slot &) const = default;
};

// The form a text of a parameter of this type may be read into; Text where
// none is (the server converts the text).
Slot::Form typedFormOf(unsigned sqlType)
{
    switch (sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return Slot::Form::Exact;
    case SQL_FLOAT:
        return Slot::Form::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Slot::Form::Double;
    case SQL_TYPE_DATE:
        return Slot::Form::Date;
    case SQL_TYPE_TIME:
        return Slot::Form::Time;
    case SQL_TIMESTAMP:
        return Slot::Form::Timestamp;
    default:
        return Slot::Form::Text;
    }
}

// A text read into its parameter's type, as its slot's form says.
struct TypedValue
{
    // Counted in units of the parameter's last decimal: at scale 2, 12.50 is 1250.
    int64_t scaled = 0; // Exact
    double approximate = 0;
    float single = 0;
    TimestampValue temporal; // Date uses .date, Time .time
};

} // namespace

struct PreparedStatement::Impl
{
    // Held by reference, so the transaction must outlive the statement.
    Transaction &transaction;
    fb::Ref<IStatement> statement;
    // The server's own description of the parameters. Each rebuild starts from it, not from the
    // previous layout, so no earlier override lingers.
    fb::Ref<IMessageMetadata> declared;
    std::vector<ParameterType> types;
    // Digits after the point, with the sign opposite to Firebird's: NUMERIC(9,2) has scale -2
    // there and 2 here.
    std::vector<int> scales;
    std::vector<bool> textBlob;
    // Each parameter's own character set, as a NONE connection declares it.
    std::vector<unsigned> charsets;
    // BLOBs of the plain sub-types travel inside the message as text when
    // they fit, and the server writes them: no round trips of their own.
    std::vector<bool> blobAsText;
    std::vector<Slot::Form> typedForms;
    bool update = false;
    bool data = false; // INSERT, UPDATE or UPDATE OR INSERT
    std::optional<size_t> unfit;

    // The layout that `metadata`, the offsets and `buffer` currently have; `wanted` is the layout
    // the row being sent needs.
    std::vector<Slot> slots;
    fb::Ref<IMessageMetadata> metadata;
    std::vector<unsigned> offsets;
    std::vector<unsigned> nullOffsets;
    std::vector<unsigned char> buffer;
    // Owns the bytes that views in `wire` may point to. It is sized once in the constructor:
    // resizing it during a row could move short strings and leave those views dangling.
    std::vector<std::string> converted; // texts in the connection's character set
    // Views into `converted` or into the caller's values, so they mean something only while
    // `execute` runs.
    std::vector<std::string_view> wire; // the bytes each value sends
    std::vector<TypedValue> typed;
    std::vector<Slot> wanted;

    // Stays null for a statement without output, which is how `execute` knows there is nothing to
    // read back.
    fb::Ref<IMessageMetadata> outMetadata;
    std::vector<unsigned char> outBuffer;
    std::vector<int64_t> outputs;
    std::vector<bool> textOutputs;
    std::vector<std::optional<std::string>> outputTexts;

    explicit Impl(Transaction &t) : transaction(t) {}

    bool utf8() const
    {
        return transaction.connection().characterSet() == Connection::CharacterSet::Utf8;
    }

    bool ownCharsets() const
    {
        return transaction.connection().characterSet() == Connection::CharacterSet::None;
    }

    // The bytes that travel for a text or BLOB value: converted to the
    // connection's character set (on a NONE connection from UTF-8 to the
    // column's own set), except the content of binary BLOBs.
    std::string_view wireText(size_t i, const ParameterValue &value)
    {
        // Converting the content of a binary BLOB would corrupt it, so it leaves before the
        // character set is looked at.
        bool raw = types[i] == ParameterType::Blob && !textBlob[i];
        if (raw)
            return value.text;
        if (ownCharsets()) {
            std::optional<std::string> text = utf8ToColumnText(value.text, charsets[i]);
            if (!text) {
                // Recorded before the throw, so that the caller can learn from `unfitText` which
                // parameter failed.
                unfit = i;
                throw Error("Un texto tiene caracteres que la columna no puede guardar: "_w +
                            utf8ToWin1252(value.text));
            }
            converted[i] = std::move(*text);
            return converted[i];
        }
        // The text comes in Windows-1252 here, and a connection that is neither NONE nor UTF-8
        // takes it without conversion.
        if (!utf8())
            return value.text;
        converted[i] = win1252ToUtf8(value.text);
        return converted[i];
    }

    // Chooses the slot for a value that was not read into its parameter's type. It starts from the
    // current slot and keeps it where it can: a NULL fits any form, so a NULL between two texts
    // causes no rebuild.
    Slot slotFor(size_t i, const ParameterValue &value, size_t wireLength) const
    {
        Slot slot = slots[i];
        if (types[i] == ParameterType::Blob) {
            if (value.kind == ParameterValue::Kind::Exact)
                throw Error("Un número no es el contenido de un BLOB"_w);
            if (value.kind == ParameterValue::Kind::Null)
                return slot;
            // Other sub-types and contents too long for a VARCHAR are written as separate BLOBs,
            // at the cost of extra calls.
            if (!blobAsText[i] || wireLength > maxTextLength)
                return {Slot::Form::Blob, 0, 0};
            bool octets = !textBlob[i];
            if (slot.form != Slot::Form::Text || slot.octets != octets)
                slot = {Slot::Form::Text, initialTextLength, 0, octets};
            return grown(slot, wireLength);
        }
        switch (value.kind) {
        case ParameterValue::Kind::Null:
            break;
        case ParameterValue::Kind::Exact:
            // The value's own scale is used, not the column's, so 1.5 followed by 1.25 changes the
            // slot from scale 1 to 2 and rebuilds the message.
            slot = {Slot::Form::Exact, 0, value.scale};
            break;
        case ParameterValue::Kind::Text:
        case ParameterValue::Kind::Blob:
            // Must come before `grown`, which caps the capacity at the maximum and would otherwise
            // return a slot smaller than the text.
            checkVaryingLength(wireLength);
            if (slot.form != Slot::Form::Text)
                slot = {Slot::Form::Text, initialTextLength, 0};
            slot = grown(slot, wireLength);
            break;
        }
        return slot;
    }

    // The text of a number or date-time parameter in the parameter's own
    // type, so that the server converts no text; nullopt for a text in any
    // other form, which travels as text.
    std::optional<Slot> readTyped(size_t i, std::string_view text)
    {
        TypedValue &to = typed[i];
        // Stores the reading and gives its slot if the text could be read; otherwise leaves the
        // stored value alone and gives nullopt, so the caller falls back to text.
        auto take = [](const auto &read, auto &into, Slot slot) -> std::optional<Slot> {
            if (!read)
                return std::nullopt;
            into = *read;
            return slot;
        };
        switch (typedForms[i]) {
        case Slot::Form::Exact:
            // The slot takes the column's scale whatever number of decimals the text has, so
            // consecutive rows share one layout.
            return take(readScaled(text, scales[i]), to.scaled, {Slot::Form::Exact, 0, scales[i]});
        case Slot::Form::Double:
            return take(readApproximate(text), to.approximate, {Slot::Form::Double});
        case Slot::Form::Float:
            return take(readSingle(text), to.single, {Slot::Form::Float});
        case Slot::Form::Date:
            return take(readDate(text), to.temporal.date, {Slot::Form::Date});
        case Slot::Form::Time:
            return take(readTime(text), to.temporal.time, {Slot::Form::Time});
        case Slot::Form::Timestamp:
            return take(readTimestamp(text), to.temporal, {Slot::Form::Timestamp});
        default:
            return std::nullopt;
        }
    }

    static Slot grown(Slot slot, size_t wireLength)
    {
        // At least doubles, so that slowly lengthening texts cause few rebuilds: from 64, a text
        // of 65 bytes gives 128 and one of 300 gives 300. A shorter text leaves the capacity as it
        // is.
        if (slot.capacity < wireLength)
            slot.capacity = std::min<unsigned>(
                maxTextLength, std::max(static_cast<unsigned>(wireLength), slot.capacity * 2));
        return slot;
    }

    // Every output column is read as a 64-bit integer, but texts: those as
    // UTF-8, which holds whatever characters they have.
    void prepareOutputs(ThrowStatusWrapper *status)
    {
        fb::Ref<IMessageMetadata> declaredOut(statement->getOutputMetadata(status));
        unsigned count = declaredOut->getCount(status);
        if (count == 0)
            return;
        fb::Ref<IMetadataBuilder> builder(declaredOut->getBuilder(status));
        textOutputs.assign(count, false);
        for (unsigned i = 0; i < count; ++i) {
            unsigned type = declaredOut->getType(status, i);
            if (type == SQL_VARYING || type == SQL_TEXT) {
                // Room for its characters in UTF-8, up to four bytes each.
                unsigned length = declaredOut->getLength(status, i);
                // Lengths are in bytes: 20 in a one-byte set becomes 80. A column already in UTF-8
                // has this room counted in its length.
                if (declaredOut->getCharSet(status, i) != charset::utf8)
                    length = std::min(maxTextLength, length * 4);
                textOutputs[i] = true;
                builder->setType(status, i, SQL_VARYING);
                builder->setCharSet(status, i, charset::utf8);
                builder->setLength(status, i, length);
                continue;
            }
            builder->setType(status, i, SQL_INT64);
            builder->setLength(status, i, sizeof(int64_t));
            builder->setScale(status, i, 0);
        }
        outMetadata.reset(builder->getMetadata(status));
        outBuffer.assign(outMetadata->getMessageLength(status), 0);
        outputs.assign(count, 0);
        outputTexts.assign(count, std::nullopt);
    }

    // Decodes the output message just filled by `execute`. Values are copied out with memcpy
    // because the buffer is plain bytes, with no typed objects to point at.
    void readOutputs(ThrowStatusWrapper *status)
    {
        for (unsigned i = 0; i < outputs.size(); ++i) {
            short isNull = 0;
            std::memcpy(&isNull, outBuffer.data() + outMetadata->getNullOffset(status, i),
                        sizeof isNull);
            const unsigned char *field = outBuffer.data() + outMetadata->getOffset(status, i);
            // Stands for NULL and for texts, so a real -1 in an integer column looks the same to
            // the caller.
            int64_t value = -1;
            // Without this, a NULL would still show the text of the previous run.
            outputTexts[i].reset();
            if (textOutputs[i]) {
                if (!isNull) {
                    // A VARYING field is a two-byte length followed by that many bytes; what lies
                    // beyond them is not part of the value.
                    uint16_t length = 0;
                    std::memcpy(&length, field, sizeof length);
                    outputTexts[i].emplace(reinterpret_cast<const char *>(field) + sizeof length,
                                           length);
                }
            } else if (!isNull) {
                std::memcpy(&value, field, sizeof value);
            }
            outputs[i] = value;
        }
    }

    static void setTypedForm(ThrowStatusWrapper *status, IMetadataBuilder *builder, unsigned i,
                             Slot::Form form)
    {
        struct Shape
        {
            unsigned type;
            unsigned length;
        };
        // Timestamp is the fallback of this chain, so a form added to `Slot` needs its own branch
        // here or it would be declared as a timestamp.
        Shape shape = form == Slot::Form::Double ? Shape{SQL_DOUBLE, sizeof(double)}
                      : form == Slot::Form::Float ? Shape{SQL_FLOAT, sizeof(float)}
                      : form == Slot::Form::Date ? Shape{SQL_TYPE_DATE, sizeof(ISC_DATE)}
                      : form == Slot::Form::Time ? Shape{SQL_TYPE_TIME, sizeof(ISC_TIME)}
                                                 : Shape{SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP)};
        builder->setType(status, i, shape.type);
        builder->setLength(status, i, shape.length);
        // Clears any scale in the declaration, because these values are sent as they are, not as
        // scaled integers.
        builder->setScale(status, i, 0);
    }

    // Lays out a new message and leaves its buffer zeroed. The old contents are lost, so it has to
    // run before any value of the row is written, and pointers into the buffer must be taken
    // afterwards.
    void rebuild(ThrowStatusWrapper *status, const std::vector<Slot> &wanted)
    {
        fb::Ref<IMetadataBuilder> builder(declared->getBuilder(status));
        for (unsigned i = 0; i < wanted.size(); ++i) {
            const Slot &slot = wanted[i];
            if (slot.form == Slot::Form::Text) {
                builder->setType(status, i, SQL_VARYING);
                // Drops the sub-type of a BLOB that now travels as a VARCHAR.
                builder->setSubType(status, i, 0);
                builder->setCharSet(status, i,
                                    slot.octets     ? charsetOctets
                                    : ownCharsets() ? charsets[i]
                                                    : transaction.connection().characterSetId());
                builder->setLength(status, i, slot.capacity);
            } else if (slot.form == Slot::Form::Exact) {
                builder->setType(status, i, SQL_INT64);
                builder->setLength(status, i, sizeof(int64_t));
                // Firebird counts decimals as a negative power of ten: two digits after the point
                // are scale -2.
                builder->setScale(status, i, -slot.scale);
            } else if (slot.form != Slot::Form::Blob) {
                // A Blob slot has no branch because the declared type is already right for it.
                setTypedForm(status, builder.get(), i, slot.form);
            }
        }
        // Offsets and total length depend on all the fields together, so they are read from the
        // finished metadata.
        metadata.reset(builder->getMetadata(status));
        buffer.assign(metadata->getMessageLength(status), 0);
        for (unsigned i = 0; i < wanted.size(); ++i) {
            offsets[i] = metadata->getOffset(status, i);
            nullOffsets[i] = metadata->getNullOffset(status, i);
        }
        slots = wanted;
    }
};

PreparedStatement::PreparedStatement(Transaction &transaction, const std::string &sql)
    : m_impl(std::make_unique<Impl>(transaction))
{
    Impl &d = *m_impl;
    Connection &connection = transaction.connection();
    refuseNulBytes(sql);
    // The server gets the converted text, while `isDataStatement` below examines the caller's own.
    std::string text = connection.toConnection(sql);
    fb::guarded([&](ThrowStatusWrapper *status) {
        d.statement.reset(connection.attachment()->prepare(
            status, transaction.handle(), static_cast<unsigned>(text.size()), text.data(),
            SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
        unsigned type = d.statement->getType(status);
        d.update = type == isc_info_sql_stmt_update;
        d.data = ::dravel::db::isDataStatement(type, sql);
        d.declared.reset(d.statement->getInputMetadata(status));
        unsigned count = d.declared->getCount(status);
        std::vector<Slot> initial(count);
        for (unsigned i = 0; i < count; ++i) {
            unsigned type = d.declared->getType(status, i);
            int scale = d.declared->getScale(status, i);
            d.types.push_back(typeOf(type, scale));
            d.scales.push_back(-scale);
            int subType = d.declared->getSubType(status, i);
            // Sub-type 1 is Firebird's text BLOB; 0 is binary.
            d.textBlob.push_back(type == SQL_BLOB && subType == 1);
            d.charsets.push_back(d.declared->getCharSet(status, i));
            d.blobAsText.push_back(type == SQL_BLOB && (subType == 0 || subType == 1));
            d.typedForms.push_back(typedFormOf(type));
            // A BLOB starts in its own form and moves to text at the first content that fits.
            // Other parameters start with room for their declared length but no less than the
            // initial one: a VARCHAR(10) gets 64 bytes, and a 30-byte text is left for the server
            // to judge.
            if (d.types[i] == ParameterType::Blob)
                initial[i] = {Slot::Form::Blob, 0, 0};
            else
                initial[i] = {
                    Slot::Form::Text,
                    std::clamp(d.declared->getLength(status, i), initialTextLength, maxTextLength),
                    0};
        }
        d.offsets.resize(count);
        d.nullOffsets.resize(count);
        d.converted.resize(count);
        d.wire.resize(count);
        d.typed.resize(count);
        // Needs the offset vectors already sized, as it fills them by index. It also sets `slots`,
        // which the first `execute` copies and compares against.
        d.rebuild(status, initial);
        d.prepareOutputs(status);
    });
}

// Defined here, where `Impl` is complete, because the unique_ptr has to be able to delete it.
PreparedStatement::~PreparedStatement() = default;

size_t PreparedStatement::parameterCount() const
{
    return m_impl->types.size();
}

ParameterType PreparedStatement::parameterType(size_t index) const
{
    return m_impl->types.at(index);
}

int PreparedStatement::parameterScale(size_t index) const
{
    return m_impl->scales.at(index);
}

std::optional<size_t> PreparedStatement::unfitText() const
{
    return m_impl->unfit;
}

const std::vector<int64_t> &PreparedStatement::outputs() const
{
    return m_impl->outputs;
}

std::optional<std::string> PreparedStatement::outputText(size_t index) const
{
    const Impl &d = *m_impl;
    // An index out of range gives nothing, unlike the parameter accessors, whose `at` throws
    // std::out_of_range.
    return index < d.outputTexts.size() ? d.outputTexts[index] : std::nullopt;
}

bool PreparedStatement::parameterTakesBytes(size_t index) const
{
    const Impl &d = *m_impl;
    // `at` checks the index once for the vectors read below, which have the same length.
    if (d.types.at(index) == ParameterType::Blob)
        return !d.textBlob[index];
    return d.types[index] == ParameterType::Text && d.charsets[index] == charsetOctets;
}

bool PreparedStatement::isUpdate() const
{
    return m_impl->update;
}

bool PreparedStatement::isDataStatement() const
{
    return m_impl->data;
}

uint64_t PreparedStatement::execute(const std::vector<ParameterValue> &values)
{
    Impl &d = *m_impl;
    // The loops below index the per-parameter vectors by position without further checks, so the
    // counts must match first.
    if (values.size() != d.types.size())
        throw Error("La sentencia espera " + std::to_string(d.types.size()) + " valores, no " +
                    std::to_string(values.size()));
    Connection &connection = d.transaction.connection();
    ITransaction *transaction = d.transaction.handle();
    d.unfit.reset();
    return fb::guarded([&](ThrowStatusWrapper *status) -> uint64_t {
        std::vector<std::string_view> &wire = d.wire;
        d.wanted = d.slots;
        // Settles the whole row before anything is written, so a text that cannot be converted or
        // is too long throws with no BLOB created and the message untouched.
        for (size_t i = 0; i < values.size(); ++i) {
            // Digits and separators are the same bytes in every character
            // set, so a typed reading needs no conversion first.
            if (values[i].kind == ParameterValue::Kind::Text) {
                if (std::optional<Slot> typed = d.readTyped(i, values[i].text)) {
                    wire[i] = {};
                    d.wanted[i] = *typed;
                    continue;
                }
            }
            bool text = values[i].kind == ParameterValue::Kind::Text ||
                        values[i].kind == ParameterValue::Kind::Blob;
            wire[i] = text ? d.wireText(i, values[i]) : std::string_view();
            d.wanted[i] = d.slotFor(i, values[i], wire[i].size());
        }
        // Rows of the same shape as the last one skip this and reuse the message as it stands.
        if (d.wanted != d.slots)
            d.rebuild(status, d.wanted);
        // Taken after the possible rebuild, which may move the buffer.
        unsigned char *message = d.buffer.data();
        for (size_t i = 0; i < values.size(); ++i) {
            const ParameterValue &value = values[i];
            short isNull = value.kind == ParameterValue::Kind::Null ? -1 : 0;
            // Firebird's null flag is -1 for NULL and 0 for a value. It is written in both cases
            // because the buffer still holds the previous row's flags.
            std::memcpy(message + d.nullOffsets[i], &isNull, sizeof isNull);
            if (isNull)
                continue;
            unsigned char *p = message + d.offsets[i];
            switch (d.slots[i].form) {
            case Slot::Form::Blob: {
                // The BLOB is created in the same transaction before the statement runs; the
                // message carries just its id.
                ISC_QUAD id = fb::writeBlob(status, connection.attachment(), transaction, wire[i]);
                std::memcpy(p, &id, sizeof id);
                break;
            }
            case Slot::Form::Exact: {
                // An Exact slot has two sources: a number from the caller (-12.50 as -1250 with
                // scale 2) or a text that `readTyped` turned into a scaled integer.
                int64_t scaled = value.kind == ParameterValue::Kind::Exact ? value.unscaled
                                                                           : d.typed[i].scaled;
                std::memcpy(p, &scaled, sizeof scaled);
                break;
            }
            case Slot::Form::Double:
                std::memcpy(p, &d.typed[i].approximate, sizeof(double));
                break;
            case Slot::Form::Float:
                std::memcpy(p, &d.typed[i].single, sizeof(float));
                break;
            case Slot::Form::Date:
                std::memcpy(p, &d.typed[i].temporal.date, sizeof(ISC_DATE));
                break;
            case Slot::Form::Time:
                std::memcpy(p, &d.typed[i].temporal.time, sizeof(ISC_TIME));
                break;
            case Slot::Form::Timestamp: {
                ISC_TIMESTAMP stamp{d.typed[i].temporal.date, d.typed[i].temporal.time};
                std::memcpy(p, &stamp, sizeof stamp);
                break;
            }
            case Slot::Form::Text: {
                // The slot has room for these bytes: `slotFor` grew it to at least their length in
                // the first pass.
                packVarying(p, wire[i]);
                break;
            }
            }
        }
        // The metadata passed must be the one the buffer was laid out with, since the server finds
        // the fields by its offsets.
        d.statement->execute(status, transaction, d.metadata.get(), message, d.outMetadata.get(),
                             d.outMetadata ? d.outBuffer.data() : nullptr);
        if (d.outMetadata)
            d.readOutputs(status);
        return d.update ? d.statement->getAffectedRecords(status) : 0;
    });
}

} // namespace dravel::db
