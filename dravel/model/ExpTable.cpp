/*
 * Exports a table's rows as SQL statements. The Build methods turn the field list into a SELECT
 * and into statement templates with a :NAME: placeholder for each value. ExportRows runs the
 * SELECT, cuts the template of the wanted shape into pieces once, and renders each fetched row
 * from them into the sink. It does not build these texts itself, so they must be built first, and
 * again after the fields or their computed marks change.
 */
#include "ExpTable.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/TableSchema.h"
#include "db/Transaction.h"
#include "ExportDatabase.h"
#include "Identifier.h"
#include "Progress.h"
#include "RowFetcher.h"
#include "ValueText.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace dravel {

namespace {

// Takes a list of owning pointers (Fields) as well as one of plain pointers (WritableFields),
// since both are read through *. An empty list gives an empty text.
template <class Fields, class Piece> std::string joinFields(const Fields &fields, Piece piece)
{
    std::string result;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            result += ',';
        result += piece(*fields[i]);
    }
    return result;
}

// How a row's texts reach the data file. On a NONE connection the query
// gives every text as UTF-8; a Windows-1252 file takes each one converted,
// exactly or not at all. Binary values (OCTETS, BLOBs other than text) are
// bytes and go as they are.
struct TextTarget
{
    bool toWin1252 = false;
    std::string table;
    std::vector<std::string> keys; // name the row of a value that cannot go
};

// A statement template cut into literal text and the result columns of its
// ":NAME:" placeholders, so each row is one pass of appends and a value is
// never searched for placeholders.
class RowTemplate
{
public:
    // "A=:A:,B=:B:" becomes the pieces "A=" with A's column, ",B=" with B's column, and a last
    // empty one without a column. A colon that opens no column name of the query stays as literal
    // text.
    RowTemplate(const std::string &text, const db::Query &query, TextTarget target)
        : m_target(std::move(target))
    {
        std::string literal;
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] == ':') {
                size_t close = text.find(':', i + 1);
                if (close != std::string::npos) {
                    int column = query.fieldIndex(std::string_view(text).substr(i + 1, close - i - 1));
                    if (column >= 0) {
                        m_pieces.push_back({std::move(literal), column});
                        literal.clear();
                        i = close + 1;
                        continue;
                    }
                }
            }
            // Only one character is taken, so the closing colon of an unknown name can still open
            // the placeholder that follows.
            literal += text[i++];
        }
        // The text after the last placeholder; -1 tells render() that no value follows it.
        m_pieces.push_back({std::move(literal), -1});
        for (int c = 0; c < query.fieldCount(); ++c) {
            m_isBlob.push_back(query.isBlob(c));
            m_isArray.push_back(query.isArray(c));
            m_convert.push_back(m_target.toWin1252 && !query.isBinary(c));
            m_temporal.push_back(query.temporal(c));
        }
    }

    // Gives one complete statement with its semicolon. The row must come from the query the
    // template was cut for, because the pieces hold column numbers and not names.
    std::string render(const db::Query &query, const db::QueryRow &row)
    {
        std::string out;
        out.reserve(m_lastSize + 64);
        for (const Piece &piece : m_pieces) {
            out += piece.literal;
            if (piece.column < 0)
                continue;
            auto column = static_cast<size_t>(piece.column);
            if (m_isArray[column]) {
                // An ARRAY has no text form; only a NULL one can travel.
                if (!query.isNull(row, piece.column))
                    fail(query, row, piece.column, "un ARRAY que no es NULL no se puede exportar");
                out += "NULL";
                continue;
            }
            Value value = query.value(row, piece.column);
            // The marker goes straight before the value, and a NULL BLOB goes without it.
            if (m_isBlob[column] && !value.isNull())
                out += "::BLOB::";
            // Conversion comes before formatting, so the check for characters that cannot travel
            // sees the bare text. Binary columns have m_convert unset and skip it.
            if (m_convert[column] && value.kind() == Value::Kind::Text)
                value = Value::text(win1252Text(query, row, piece.column, value.textValue()));
            appendFormattedValue(out, value, m_temporal[column]);
        }
        out += ';';
        m_lastSize = out.size();
        return out;
    }

private:
    std::string win1252Text(const db::Query &query, const db::QueryRow &row, int column,
                            const std::string &utf8) const
    {
        if (std::optional<std::string> text = utf8ToWin1252Exactly(utf8))
            return std::move(*text);
        // The message needs some readable form of the text, so here the conversion may be inexact;
        // the value itself never reaches the file this way.
        fail(query, row, column,
             "el texto '" + utf8ToWin1252(utf8) +
                 "' tiene caracteres que un fichero Windows-1252 no puede llevar");
    }

    // Ends the table's export naming the row (by its key) and the column.
    [[noreturn]] void fail(const db::Query &query, const db::QueryRow &row, int column,
                           const std::string &problem) const
    {
        // Key columns missing from the result are passed over, and with none left the row is
        // called "sin clave". Key texts are converted inexactly, so a key that itself cannot
        // travel still names its row instead of failing again in here.
        std::string key;
        for (const std::string &name : m_target.keys) {
            int c = query.fieldIndex(name);
            if (c < 0)
                continue;
            Value k = query.value(row, c);
            if (k.kind() == Value::Kind::Text && m_convert[static_cast<size_t>(c)])
                k = Value::text(utf8ToWin1252(k.textValue()));
            key += (key.empty() ? "" : " AND ") + name + "=" +
                   FormatValue(k, m_temporal[static_cast<size_t>(c)]);
        }
        throw Error("la tabla " + m_target.table + ", fila " +
                    (key.empty() ? std::string("sin clave") : key) + ", campo " +
                    query.fieldName(column) + ": " + problem);
    }

    struct Piece
    {
        std::string literal;
        int column;
    };
    TextTarget m_target;
    std::vector<Piece> m_pieces;
    // These four lists are indexed by result column, not by piece, as fail() also looks up key
    // columns that may have no placeholder.
    std::vector<bool> m_isBlob;
    std::vector<bool> m_isArray;
    std::vector<bool> m_convert;
    std::vector<Temporal> m_temporal;
    size_t m_lastSize = 0; // rows of a table are alike: reserve once
};

} // namespace

TExpTable::TExpTable() = default;
TExpTable::~TExpTable() = default;

std::string TExpTable::FieldList() const
{
    return joinFields(Fields, [](const TTableField &f) { return f.Name; });
}

// Computed fields are read too, although no statement writes them.
void TExpTable::BuildSelect()
{
    SelectSQL = "SELECT " + FieldList() + " FROM " + TableName;
}

// The pointers lead into Fields and hold only until a field is removed or the list is cleared.
std::vector<const TTableField *> TExpTable::WritableFields() const
{
    std::vector<const TTableField *> fields;
    for (const auto &field : Fields)
        if (!field->Computed)
            fields.push_back(field.get());
    return fields;
}

// Both lists come from the same fields in the same order, so names and values pair up: "(A,B)
// VALUES (:A:,:B:)".
std::string TExpTable::columnsAndValues() const
{
    std::vector<const TTableField *> fields = WritableFields();
    std::string names = joinFields(fields, [](const TTableField &f) { return f.Name; });
    std::string placeholders =
        joinFields(fields, [](const TTableField &f) { return ":" + f.Name + ":"; });
    return "(" + names + ") VALUES (" + placeholders + ")";
}

bool TExpTable::BuildInsert()
{
    InsertSQL = "INSERT INTO " + TableName + columnsAndValues();
    return true;
}

// Without key names this leaves "MATCHING ()", which is not valid SQL; ExportRows refuses the
// merge shape for such a table before the text is used.
bool TExpTable::BuildMerge()
{
    std::string keys;
    for (const std::string &key : keyNamesForUpdate())
        keys += (keys.empty() ? "" : ",") + key;
    MergeSQL =
        "UPDATE OR INSERT INTO " + TableName + columnsAndValues() + " MATCHING (" + keys + ")";
    return true;
}

StatementShape TExpTable::ModeShape() const
{
    // MergeMode wins when both modes are set.
    if (MergeMode)
        return StatementShape::Merge;
    return UpdateMode ? StatementShape::Update : StatementShape::Insert;
}

// The Build methods are virtual, so on a master table this builds the templates of its slaves as
// well.
void TExpTable::BuildRowTemplate(StatementShape shape)
{
    switch (shape) {
    case StatementShape::Insert:
        BuildInsert();
        break;
    case StatementShape::Update:
        BuildUpdate();
        break;
    case StatementShape::Merge:
        BuildMerge();
        break;
    }
}

// With key ID and a field A: "UPDATE T SET ID=:ID:,A=:A: WHERE ID=:ID:". The key is also set, to
// the very value the WHERE clause looks for, so it does not change.
bool TExpTable::BuildUpdate()
{
    std::string pairs = joinFields(
        WritableFields(), [](const TTableField &f) { return f.Name + "=:" + f.Name + ":"; });
    UpdateSQL = "UPDATE " + TableName + " SET " + pairs + " " + KeyWhere();
    return true;
}

std::string TExpTable::KeyWhere() const
{
    std::vector<std::string> keys = keyNamesForUpdate();
    // An UPDATE built with this empty text would reach every row of the target. ExportRows
    // therefore refuses the update shape when there are no keys.
    if (keys.empty())
        return {};
    std::string where = "WHERE ";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            where += " AND ";
        where += keys[i] + "=:" + keys[i] + ":";
    }
    return where;
}

// These names are joined into SQL without quotes, so anything but a plain identifier could change
// the statement. The keys are checked separately because keyNamesForUpdate() is virtual and need
// not take them from Fields.
void TExpTable::checkNames() const
{
    if (!isPlainIdentifier(TableName))
        throw Error("nombre de tabla no válido: \""_w + TableName + "\"");
    for (const auto &field : Fields)
        if (!isPlainIdentifier(field->Name))
            throw Error("nombre de campo no válido en "_w + TableName + ": \"" + field->Name + "\"");
    for (const std::string &key : keyNamesForUpdate())
        if (!isPlainIdentifier(key))
            throw Error("nombre de campo no válido en "_w + TableName + ": \"" + key + "\"");
}

// Only sets marks and never clears one. The templates leave out marked fields, so this has to run
// before they are built. Without a query there is no connection to ask, and the marks stay as they
// are.
void TExpTable::ReadComputedFields()
{
    if (!Query)
        return;
    db::TableSchema schema(Query->transaction().connection());
    schema.setTableName(TableName);
    for (const std::string &name : schema.computedFieldNames())
        for (auto &field : Fields)
            if (field->Name == name)
                field->Computed = true;
}

void TExpTable::checkColumns() const
{
    // A table with nothing but computed columns would give an INSERT with an empty column list.
    if (WritableFields().empty())
        throw Error("la tabla " + TableName + " no tiene campos que se puedan escribir");
}

// All checks, the prepare and the row count come before beginTable(), so a failure in them leaves
// the sink untouched.
void TExpTable::ExportRows(StatementShape shape, StatementSink &sink)
{
    checkNames();
    if (shape != StatementShape::Insert) {
        std::vector<std::string> keys = keyNamesForUpdate();
        if (keys.empty())
            throw Error("la tabla " + TableName + " no tiene clave primaria");
        // A key the rows do not carry would leave its placeholder in the text.
        for (const std::string &key : keys)
            if (std::none_of(Fields.begin(), Fields.end(),
                             [&](const auto &field) { return field->Name == key; }))
                throw Error("la tabla " + TableName + " no tiene el campo clave " + key);
    }
    if (!Query)
        throw Error("la tabla " + TableName + " no tiene consulta");
    // A run that failed may have left the query open; it is closed before it gets new SQL.
    Query->close();
    // On a NONE connection the SQL goes in the file's encoding, which is the
    // database's own: a filter's text bound then compares with the columns
    // as they hold their texts.
    bool ownCharsets =
        Query->transaction().connection().characterSet() == db::Connection::CharacterSet::None;
    Query->setSql(ownCharsets && sink.utf8() ? win1252ToUtf8(SelectSQL) : SelectSQL);
    Query->prepare();
    checkColumns();
    if (RowProgress) {
        int64_t rows = Query->countRows();
        // The progress takes an int, so 3,000,000,000 rows are shown as 2,147,483,647. The count
        // is an extra request, made only when someone watches.
        StartRowProgress(
            static_cast<int>(std::min<int64_t>(rows, std::numeric_limits<int>::max())));
    }
    // A table reaches the sink whole or not at all.
    sink.beginTable();
    try {
        Query->open();
        const std::string &text = shape == StatementShape::Merge    ? MergeSQL
                                  : shape == StatementShape::Update ? UpdateSQL
                                                                    : InsertSQL;
        RowTemplate statement(text, *Query,
                              {ownCharsets && !sink.utf8(), TableName, keyNamesForUpdate()});
        {
            // The rows are fetched on a thread of their own while this one
            // decodes, formats and writes them.
            RowFetcher rows(*Query);
            const RowFetcher::Row *row = nullptr;
            while (rows.next(row)) {
                sink.add(statement.render(*Query, *row));
                if (RowProgress)
                    RowProgress->stepIt();
                processMessages();
            }
        }
        // The block above has ended, and with it the fetcher that reads this query on its own
        // thread, before the query is closed.
        Query->close();
    } catch (...) {
        // Catches everything, Interrupted included, so that no half table stays in the sink. The
        // same exception goes on, as the master table tells an interruption from a failure it only
        // reports.
        sink.discardTable();
        throw;
    }
}

// Holds all statements in memory. The inner call is virtual, so for a master table the list also
// gets the rows of its slaves.
StatementList TExpTable::ExportRows(StatementShape shape)
{
    StatementList list;
    StatementListSink sink(list);
    ExportRows(shape, sink);
    return list;
}

void TExpTable::ClearFields()
{
    Fields.clear();
}

// Without a database or a schema table the old fields are still dropped and the table is left with
// none.
void TExpTable::LoadFields()
{
    ClearFields();
    if (!Database || !SchemaTable)
        return;
    // One schema read for all columns: names, types and keys at once.
    SchemaTable->close();
    SchemaTable->setTableName(TableName);
    try {
        SchemaTable->open();
        for (const std::string &name : SchemaTable->fieldNames()) {
            auto field = std::make_unique<TTableField>();
            // The key and type lookups below take no arguments and have only the field to go by,
            // so its name and table are set first.
            field->Name = name;
            field->Table = this;
            field->PrimaryKey = field->IsInPrimaryKey();
            field->Type = field->TypeFromDatabase();
            field->Computed = SchemaTable->isComputed(name);
            Fields.push_back(std::move(field));
        }
    } catch (...) {
        // The schema table is closed on failure too; the fields read up to then stay in Fields.
        SchemaTable->close();
        throw;
    }
    SchemaTable->close();
}

// The source must be another table, since the fields here are cleared before the source's are
// read. Each field is copied into an object of its own. The query and the built SQL texts are not
// taken over, so they must be set and built for this table.
void TExpTable::AssignFrom(const TExpTable &source)
{
    TableName = source.TableName;
    SchemaTable = source.SchemaTable;
    ClearFields();
    for (const auto &field : source.Fields) {
        auto copy = std::make_unique<TTableField>();
        copy->AssignFrom(*field);
        Fields.push_back(std::move(copy));
    }
}

// The names come in the order of Fields, which need not be the order of the columns in the key.
std::vector<std::string> TExpTable::PrimaryKeyNames() const
{
    std::vector<std::string> names;
    for (const auto &field : Fields)
        if (field->PrimaryKey)
            names.push_back(field->Name);
    return names;
}

void TExpTable::StartRowProgress(int rowCount)
{
    if (!RowProgress)
        return;
    // A step of one matches the single stepIt() that ExportRows makes for each row.
    RowProgress->setStep(1);
    RowProgress->setPosition(0);
    RowProgress->setMaximum(rowCount);
}

} // namespace dravel
