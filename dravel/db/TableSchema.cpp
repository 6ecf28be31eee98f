/*
 * Reads one table's columns and indexes from Firebird's RDB$ system tables and answers lookups
 * from memory. open() runs both queries in one transaction, gathers the rows in local vectors and
 * moves them into the members after the commit, so a throw midway leaves the schema closed and
 * empty. typeCode() condenses the catalogue's type, sub-type, scale and character set into the
 * code that dataType() later finds by name. The table name has to be set before open() and stays
 * fixed until close().
 */
#include "TableSchema.h"

#include "Connection.h"
#include "Error.h"
#include "FieldType.h"
#include "Query.h"
#include "Transaction.h"

namespace dravel::db {

namespace {

// RDB$FIELD_TYPE values.
enum : int {
    blrShort = 7, blrLong = 8, blrQuad = 9, blrFloat = 10, blrDFloat = 11, blrDate = 12,
    blrTime = 13, blrText = 14, blrInt64 = 16, blrBool = 23, blrDouble = 27, blrTimestamp = 35,
    blrVarying = 37, blrCString = 40, blrBlob = 261
};

// Those of Firebird 4's types.
constexpr int blrDecFloat16 = 24;
constexpr int blrDecFloat34 = 25;
constexpr int blrInt128 = 26;
constexpr int blrTimeTz = 28;
constexpr int blrTimestampTz = 29;

constexpr int charsetOctets = 1;

// Scales are stored negated: two decimals are -2. Down to -4 the column becomes ftBCD. At -6, a
// blrInt64 column becomes ftFMTBcd in any dialect, while a blrLong one does so except in dialect
// 1, where it becomes ftFloat.
uint8_t scaledCode(uint8_t wholeCode, int scale, bool integerStorage, int dialect)
{
    if (scale == 0)
        return wholeCode;
    if (scale >= -4)
        return ftBCD;
    return integerStorage && dialect == 1 ? ftFloat : ftFMTBcd;
}

// Table names are concatenated into the SQL, so each one must pass through here: doubling the
// apostrophes keeps O'X inside its literal, as 'O''X'.
std::string quoteLiteral(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

} // namespace

// Only a reference is kept, so the connection must outlive the schema.
TableSchema::TableSchema(Connection &connection) : m_connection(connection) {}

void TableSchema::setTableName(std::string name)
{
    // Otherwise the stored columns and indexes would belong to a different table than tableName()
    // reports.
    if (m_open)
        throw Error("No se puede cambiar la tabla con el esquema abierto");
    m_tableName = std::move(name);
}

uint8_t TableSchema::typeCode(int fieldType, int subType, int scale, int charset, bool isArray,
                              int dialect)
{
    // Tested before the type, so that an array never gets the code of a scalar with the same field
    // type.
    if (isArray)
        return ftUnknown;
    switch (fieldType) {
    case blrShort:
        // NUMERIC (sub-type 1) and DECIMAL (2) are exact decimals even
        // without decimals; a plain SMALLINT has sub-type 0.
        return scale == 0 && subType != 1 && subType != 2 ? ftSmallint : ftBCD;
    case blrLong:
        // The sub-type plays no part here, unlike for SMALLINT: a NUMERIC(9,0) stored as blrLong
        // comes out as ftInteger.
        return scaledCode(ftInteger, scale, true, dialect);
    case blrInt64:
        return scaledCode(ftLargeint, scale, false, dialect);
    case blrFloat:
    case blrDouble:
    case blrDFloat:
        return ftFloat;
    case blrText:
        return charset == charsetOctets ? ftBytes : ftWideString;
    case blrVarying:
    case blrCString:
        return charset == charsetOctets ? ftVarBytes : ftWideString;
    case blrDate:
        return ftDate;
    case blrTime:
        return ftTime;
    case blrTimestamp:
        return ftDateTime;
    case blrBool:
        return ftBoolean;
    case blrBlob:
        // Sub-type 1 is text; every other sub-type is treated as binary.
        return subType == 1 ? ftWideMemo : ftBlob;
    // Wider than any integer or floating-point editor holds: exact decimals
    // whose bounds are texts the server reads in the column's own type.
    case blrInt128:
    case blrDecFloat16:
    case blrDecFloat34:
        return ftFMTBcd;
    // A time or time stamp with its zone, as a text with the zone's name or
    // offset.
    case blrTimeTz:
    case blrTimestampTz:
        return ftTimeStampOffset;
    case blrQuad:
    // An unrecognised type gives a code instead of throwing, so a table holding such a column
    // still opens.
    default:
        return ftUnknown;
    }
}

std::vector<std::string> TableSchema::fieldNames()
{
    if (m_open) {
        std::vector<std::string> names;
        for (const ColumnType &c : m_columns)
            names.push_back(c.name);
        return names;
    }
    Transaction transaction(m_connection);
    Query query(transaction);
    // System names can come padded with blanks, hence the TRIM. An unknown table yields an empty
    // list here, where open() throws.
    query.setSql("SELECT TRIM(TRAILING FROM RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                 "WHERE RDB$RELATION_NAME = " + quoteLiteral(m_tableName)
                 + " ORDER BY RDB$FIELD_POSITION");
    std::vector<std::string> names;
    for (query.open(); !query.eof(); query.next())
        names.push_back(query.value(0).textValue());
    transaction.commit();
    return names;
}

std::vector<std::string> TableSchema::computedFieldNames()
{
    Transaction transaction(m_connection);
    Query query(transaction);
    // The computed expression belongs to the column's source in RDB$FIELDS, not to
    // RDB$RELATION_FIELDS, hence the join.
    query.setSql("SELECT TRIM(TRAILING FROM RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                 "WHERE F.RDB$COMPUTED_BLR IS NOT NULL AND RF.RDB$RELATION_NAME = " +
                 quoteLiteral(m_tableName) + " ORDER BY RF.RDB$FIELD_POSITION");
    std::vector<std::string> names;
    for (query.open(); !query.eof(); query.next())
        names.push_back(query.value(0).textValue());
    transaction.commit();
    return names;
}

void TableSchema::open()
{
    // Opening twice reads nothing new; changes to the table show only after close() and another
    // open().
    if (m_open)
        return;
    int dialect = m_connection.sqlDialect();
    Transaction transaction(m_connection);
    std::string table = quoteLiteral(m_tableName);

    Query columns(transaction);
    // Starting from RDB$RELATIONS with left joins tells two cases apart: an unknown table gives no
    // row, a table without columns gives one row with a null name. COALESCE is needed because
    // integerValue() throws on a null.
    columns.setSql("SELECT TRIM(TRAILING FROM RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
                   "COALESCE(F.RDB$FIELD_SUB_TYPE, 0), COALESCE(F.RDB$FIELD_SCALE, 0), "
                   "COALESCE(F.RDB$CHARACTER_SET_ID, 0), IIF(F.RDB$DIMENSIONS IS NULL, 0, 1), "
                   "R.RDB$RELATION_NAME, IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) "
                   "FROM RDB$RELATIONS R "
                   "LEFT JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
                   "LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                   "WHERE R.RDB$RELATION_NAME = " +
                   table + " ORDER BY RF.RDB$FIELD_POSITION");
    columns.open();
    if (columns.eof())
        throw Error("Tabla desconocida: " + m_tableName);
    std::vector<ColumnType> types;
    for (; !columns.eof(); columns.next()) {
        Value name = columns.value(0);
        if (name.isNull())
            continue; // a table without columns
        types.push_back({name.textValue(),
                         typeCode(static_cast<int>(columns.value(1).integerValue()),
                                  static_cast<int>(columns.value(2).integerValue()),
                                  static_cast<int>(columns.value(3).integerValue()),
                                  static_cast<int>(columns.value(4).integerValue()),
                                  columns.value(5).integerValue() != 0, dialect),
                         columns.value(7).integerValue() != 0});
    }

    // Gives one row per index segment; the inner join leaves out indexes that have no segments.
    Query indexes(transaction);
    // A primary-key constraint's index is named RDB$PRIMARYn unless the
    // constraint was given a name, which the index then takes.
    indexes.setSql("SELECT TRIM(TRAILING FROM I.RDB$INDEX_NAME), "
                   "TRIM(TRAILING FROM S.RDB$FIELD_NAME), IIF(RC.RDB$CONSTRAINT_NAME IS NULL, 0, 1) "
                   "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S "
                   "ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                   "LEFT JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                   "AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                   "WHERE I.RDB$RELATION_NAME = " + table
                   + " ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION");
    std::vector<IndexDef> defs;
    for (indexes.open(); !indexes.eof(); indexes.next()) {
        std::string name = indexes.value(0).textValue();
        std::string field = indexes.value(1).textValue();
        // Relies on the ORDER BY keeping an index's rows together: (PK, A), (PK, B), (IX, C)
        // become PK with "A;B" and IX with "C".
        if (defs.empty() || defs.back().name != name)
            defs.push_back({name,
                            name.starts_with("RDB$PRIMARY") || indexes.value(2).integerValue() != 0,
                            field});
        else
            defs.back().fields += ";" + field;
    }
    transaction.commit();
    m_columns = std::move(types);
    m_indexes = std::move(defs);
    m_open = true;
}

// The table name is kept, so open() can read the same table afresh.
void TableSchema::close()
{
    m_open = false;
    m_columns.clear();
    m_indexes.clear();
}

// While the schema is closed there are no columns to search, so every name gives ftUnknown.
uint8_t TableSchema::dataType(std::string_view fieldName) const
{
    for (const ColumnType &c : m_columns)
        if (c.name == fieldName)
            return c.type;
    return ftUnknown;
}

// False also comes back for an unknown name or a closed schema, so it does not prove that the
// column exists.
bool TableSchema::isComputed(std::string_view fieldName) const
{
    for (const ColumnType &c : m_columns)
        if (c.name == fieldName)
            return c.computed;
    return false;
}

} // namespace dravel::db
