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

    // Copies Name, Type and PrimaryKey; Table stays.
    void AssignFrom(const TTableField &source);

    std::vector<std::string> BuildLines(int level) const;
    void ReadFromLines(const std::vector<std::string> &lines);

    // Re-reads PrimaryKey and Type through the table's SchemaTable (opened
    // and closed again, also on failure). Nothing without a Table.
    // Throws dravel::Error from the database.
    void RefreshFromDatabase();
    // With the table's SchemaTable open.
    bool IsInPrimaryKey() const;
    uint8_t TypeFromDatabase() const;
};

} // namespace dravel
