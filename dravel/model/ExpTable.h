#pragma once

#include "StatementSink.h"
#include "TableField.h"

#include <memory>
#include <string>
#include <vector>

namespace dravel {

namespace db {
class Query;
class TableSchema;
} // namespace db

class ProgressBar;
class TExportDatabase;

// The statement an exported row becomes: INSERT, UPDATE matched by the keys,
// or UPDATE OR INSERT ... MATCHING the keys, which brings a row up to date
// whether the target has it or not.
enum class StatementShape
{
    Insert,
    Update,
    Merge
};

// A table of a template, or of the schema listing. Owns its fields.
class TExpTable
{
public:
    TExpTable();
    virtual ~TExpTable();
    TExpTable(const TExpTable &) = delete;
    TExpTable &operator=(const TExpTable &) = delete;

    std::string TableName;
    db::Query *Query = nullptr;             // reads the rows of an export; not owned
    db::TableSchema *SchemaTable = nullptr; // reads field lists and types; not owned
    ProgressBar *RowProgress = nullptr;     // stepped per exported row; not owned
    bool UpdateMode = false;
    bool MergeMode = false; // takes precedence over UpdateMode
    std::vector<std::unique_ptr<TTableField>> Fields;
    TExportDatabase *Database = nullptr; // set on tables of the schema listing only
    std::string SelectSQL;
    std::string InsertSQL;
    std::string UpdateSQL;
    std::string MergeSQL;

    virtual void BuildSelect();
    virtual bool BuildInsert();
    virtual bool BuildUpdate();
    virtual bool BuildMerge();
    // Runs SelectSQL on Query and hands one statement per row to `sink` as
    // soon as it is made, from the template of that shape (which must have
    // been built). Rows are read one at a time. Throws dravel::Error from the
    // database, for a name that cannot go into SQL, and for an UPDATE or
    // merge without key fields.
    virtual void ExportRows(StatementShape shape, StatementSink &sink);
    // The same, gathered into a new list.
    StatementList ExportRows(StatementShape shape);
    // The shape the modes ask for: merge, else UPDATE, else INSERT.
    StatementShape ModeShape() const;
    // Builds the statement template of that shape.
    void BuildRowTemplate(StatementShape shape);

    void ClearFields();
    // Rebuilds Fields from the schema; no fields without a Database link.
    void LoadFields();
    // Copies TableName, SchemaTable and new copies of the fields.
    void AssignFrom(const TExpTable &source);
    std::vector<std::string> BuildLines(int level) const;
    void ReadFields(const std::vector<std::string> &lines);
    std::vector<std::string> PrimaryKeyNames() const;
    void StartRowProgress(int rowCount);

    // Marks the fields that the source database computes (through Query's
    // connection), so that no statement writes them. A table the database
    // does not know is left as it is: its SELECT reports it. Throws
    // dravel::Error from the database.
    void ReadComputedFields();
    // The fields a statement writes: all but the computed ones.
    std::vector<const TTableField *> WritableFields() const;
    // Throws dravel::Error naming a table or field name that is not a plain
    // identifier, so it never reaches a statement.
    void checkNames() const;

    std::string FieldList() const;
    // "WHERE K1=:K1: AND ..." or empty when there are no key names.
    std::string KeyWhere() const;
    // The key names that UPDATE and merge statements match rows by.
    std::vector<std::string> KeyNames() const { return keyNamesForUpdate(); }

protected:
    // The key names that UPDATE statements match rows by; a slave without
    // keys of its own uses its master's.
    virtual std::vector<std::string> keyNamesForUpdate() const { return PrimaryKeyNames(); }
    // With Query prepared: throws dravel::Error when nothing can be written.
    // (An ARRAY column travels where it is NULL; a row with a value in one
    // fails its table, naming the row and the column.)
    void checkColumns() const;

private:
    // "(A,B) VALUES (:A:,:B:)", shared by INSERT and merge statements.
    std::string columnsAndValues() const;
};

} // namespace dravel
