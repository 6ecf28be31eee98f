#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravel {

class TExpTable;

// One column of a template table.
class TTableField
{
public:
    std::string Name;
    TExpTable *Table = nullptr; // the table its schema was read from; not owned
    uint8_t Type = 0;           // FieldType code
    bool PrimaryKey = false;
    // COMPUTED BY in the database: read and filtered on, never written. Not
    // stored in template files; the export reads it from the source.
    bool Computed = false;

    // Copies Name, Type, PrimaryKey and Computed; Table stays.
    void AssignFrom(const TTableField &source);

    std::vector<std::string> BuildLines(int level) const;
    void ReadFromLines(const std::vector<std::string> &lines);

    // Re-reads PrimaryKey, Type and Computed through the table's SchemaTable (opened
    // and closed again, also on failure). Nothing without a Table.
    // Throws dravel::Error from the database.
    void RefreshFromDatabase();
    // With the table's SchemaTable open.
    bool IsInPrimaryKey() const;
    uint8_t TypeFromDatabase() const;
};

} // namespace dravel
