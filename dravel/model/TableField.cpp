/*
 * Copies a column's description and refreshes it from the schema object of its table. A refresh
 * repoints that object at the column's table, so whatever it had open before is closed.
 */
#include "TableField.h"

#include "ExpTable.h"
#include "ValueText.h"
#include "db/Error.h"
#include "db/TableSchema.h"

namespace dravel {

void TTableField::AssignFrom(const TTableField &source)
{
    Name = source.Name;
    Type = source.Type;
    PrimaryKey = source.PrimaryKey;
    Computed = source.Computed;
}

void TTableField::RefreshFromDatabase()
{
    if (!Table)
        return;
    db::TableSchema *schema = Table->SchemaTable;
    if (!schema)
        throw Error("La tabla " + Table->TableName + " no tiene esquema");
    schema->close();
    schema->setTableName(Table->TableName);
    try {
        schema->open();
        PrimaryKey = IsInPrimaryKey();
        Type = TypeFromDatabase();
        Computed = schema->isComputed(Name);
    } catch (...) {
        // The schema object outlives this call, so it must not stay open when a lookup throws.
        schema->close();
        throw;
    }
    schema->close();
}

bool TTableField::IsInPrimaryKey() const
{
    if (!Table || !Table->SchemaTable)
        return false;
    for (const auto &index : Table->SchemaTable->indexDefs()) {
        if (!index.primary)
            continue;
        size_t start = 0;
        for (;;) {
            // For "ID;LINE" the first pass compares "ID"; the second starts at 3, finds no
            // semicolon, and npos makes substr take the rest, "LINE".
            size_t end = index.fields.find(';', start);
            if (equalsIgnoringCase(index.fields.substr(start, end - start), Name))
                return true;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return false;
}

uint8_t TTableField::TypeFromDatabase() const
{
    if (!Table || !Table->SchemaTable)
        return 0;
    return Table->SchemaTable->dataType(Name);
}

} // namespace dravel
