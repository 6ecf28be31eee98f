#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::db {

class Connection;

// The schema of one table: its columns in position order, their type codes
// (FieldType) and its index definitions. Opening reads all of it in two
// queries, whatever the number of columns.
class TableSchema
{
public:
    struct IndexDef
    {
        std::string name;
        bool primary = false; // the index of the primary-key constraint
        std::string fields;   // the segments in order, separated by ";"
    };

    explicit TableSchema(Connection &connection);

    Connection &connection() const { return m_connection; }
    // Throws when the schema is open.
    void setTableName(std::string name);
    const std::string &tableName() const { return m_tableName; }

    // The column names in position order; read from the server when the
    // schema is closed, taken from what open() read otherwise.
    std::vector<std::string> fieldNames();
    // The names of the COMPUTED BY columns, read from the server whether
    // the schema is open or not; none for a table the database lacks.
    std::vector<std::string> computedFieldNames();

    // Throws dravel::Error when the table does not exist.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // After open.
    const std::vector<IndexDef> &indexDefs() const { return m_indexes; }
    // The type code of the column of that name (exact); ftUnknown when the
    // table has no such column or the column has no value form (ARRAY).
    uint8_t dataType(std::string_view fieldName) const;
    // Whether the column of that name is COMPUTED BY: readable, never written.
    bool isComputed(std::string_view fieldName) const;

    // The type code of a column described by the system tables.
    static uint8_t typeCode(int fieldType, int subType, int scale, int charset, bool isArray,
                            int dialect);

private:
    struct ColumnType
    {
        std::string name;
        uint8_t type;
        bool computed;
    };

    Connection &m_connection;
    std::string m_tableName;
    bool m_open = false;
    std::vector<ColumnType> m_columns;
    std::vector<IndexDef> m_indexes;
};

} // namespace dravel::db
