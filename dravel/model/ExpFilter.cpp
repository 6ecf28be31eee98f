/*
 * Turns column ranges into SQL conditions. Each filter field writes its name and its two bounds,
 * formatted by the column's type, and the filter joins these texts for a WHERE clause. Names go in
 * unquoted and unchecked here; TExpMasterTable::ExportRows checks them before it runs a query.
 */
#include "ExpFilter.h"

#include "ValueText.h"

#include "db/FieldType.h"

namespace dravel {

namespace {

// A bound is written in the form of its field's type, as a row's value is.
Temporal temporalOf(const TTableField &field)
{
    switch (field.Type) {
    case ftDate:
        return Temporal::Date;
    case ftTime:
        return Temporal::Time;
    case ftDateTime:
    case ftTimeStamp:
        return Temporal::Timestamp;
    default:
        return Temporal::Unknown;
    }
}

} // namespace

TFilterField::TFilterField() : Field(std::make_unique<TTableField>()) {}
TFilterField::~TFilterField() = default;

// Copies into the field object this one already owns, so the two never share it. Filter is copied
// as well: a copy meant for another filter points at the source's until the caller sets it.
void TFilterField::AssignFrom(const TFilterField &source)
{
    Alias = source.Alias;
    Min = source.Min;
    Max = source.Max;
    Field->AssignFrom(*source.Field);
    Filter = source.Filter;
}

std::string TFilterField::MinLiteral() const
{
    return FormatValue(Min, temporalOf(*Field));
}

std::string TFilterField::MaxLiteral() const
{
    return FormatValue(Max, temporalOf(*Field));
}

std::string TFilterField::ConditionText(const std::string &table) const
{
    return (table.empty() ? "" : table + ".") + Field->Name + " BETWEEN " + MinLiteral() + " AND " + MaxLiteral();
}

TExpFilter::TExpFilter() = default;
TExpFilter::~TExpFilter() = default;

void TExpFilter::ClearFields()
{
    FilterFields.clear();
}

int TExpFilter::IndexOfField(const std::string &name) const
{
    for (size_t i = 0; i < FilterFields.size(); ++i)
        if (FilterFields[i]->Field->Name == name)
            return static_cast<int>(i);
    return -1;
}

std::string TExpFilter::ConditionText(const std::string &table) const
{
    std::string text;
    // Fields A and B with table T give "T.A BETWEEN ... AND ... AND T.B BETWEEN ... AND ...". SQL
    // takes the first AND after each BETWEEN as part of the range, so no parentheses are needed.
    for (const auto &field : FilterFields) {
        if (!text.empty())
            text += " AND ";
        text += field->ConditionText(table);
    }
    return text;
}

} // namespace dravel
