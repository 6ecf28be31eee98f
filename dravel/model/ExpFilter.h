#pragma once

#include "TableField.h"
#include "db/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace dravel {

class TExpFilter;
class TExpMasterTable;

// One range on one column of a master table.
class TFilterField
{
public:
    TFilterField();
    virtual ~TFilterField();

    std::string Alias;
    Value Min; // empty when new
    Value Max;
    std::unique_ptr<TTableField> Field;
    TExpFilter *Filter = nullptr; // not owned

    void AssignFrom(const TFilterField &source);
    std::string DisplayName() const { return Alias.empty() ? Field->Name : Alias; }
    std::string MinLiteral() const;
    std::string MaxLiteral() const;
    // NAME BETWEEN 'min' AND 'max'; TABLE.NAME ... with a table.
    std::string ConditionText(const std::string &table = {}) const;
};

// The filter of one master table. Owns its filter fields.
class TExpFilter
{
public:
    TExpFilter();
    ~TExpFilter();

    TExpMasterTable *Master = nullptr; // not owned
    std::vector<std::unique_ptr<TFilterField>> FilterFields;

    void ClearFields();
    // Exact comparison of the field's Name; -1 when none.
    int IndexOfField(const std::string &name) const;
    std::vector<std::string> BuildLines(int level) const;
    // Cuts the "[Filter]" section out of the master's block and reads it.
    void ReadFromLines(std::vector<std::string> &masterBlock);
    // The field conditions joined by " AND " (names qualified by `table`
    // when given); empty without fields.
    std::string ConditionText(const std::string &table = {}) const;
};

} // namespace dravel
