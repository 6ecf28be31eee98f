// The template file lines of tables, masters, fields and filters; the file
// as a whole and the helpers they share are in TemplateFile.cpp.
#include "ExpFilter.h"
#include "ExpMasterTable.h"
#include "ExportTemplate.h"
#include "TemplateFile.h"
#include "ValueText.h"

namespace dravel {

namespace {

// Takes `from` by value so that the result of a BuildLines call moves straight in and its strings
// are moved, not copied.
void append(Lines &to, Lines from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

std::string fieldHead(int level, size_t number)
{
    return Indent(level) + "[Field_" + std::to_string(number) + "]";
}

} // namespace

// Writes no head: the caller puts "[Field_n]" in front, and TExpFilter adds its own keys to the
// same block afterwards.
std::vector<std::string> TTableField::BuildLines(int level) const
{
    return {keyLine(level, "Name", Name), keyLine(level, "Type", std::to_string(Type)),
            keyLine(level, "PrimaryKey", PrimaryKey ? "1" : "0")};
}

// Expects the lines of one field block, already trimmed, since keyValue does not match an indented
// key. Type keeps the low eight bits of the number, so "Type=261" is stored as 5.
void TTableField::ReadFromLines(const std::vector<std::string> &lines)
{
    // Unlike the two keys below, a missing "Name=" does not keep the old value: keyValue gives
    // empty text and Name becomes empty.
    Name = keyValue(lines, "Name");
    // Values that do not read leave what was there: an old or hand-edited
    // file still loads.
    if (std::optional<int64_t> type = parseInteger(keyValue(lines, "Type")))
        Type = static_cast<uint8_t>(*type & 0xFF);
    if (std::optional<int64_t> key = parseInteger(keyValue(lines, "PrimaryKey")))
        PrimaryKey = *key != 0;
}

// "TableName=" must stay the first line, because TExpMasterTable::BuildLines inserts its alias
// right behind it. "[Fields]" has no end head; the section simply runs on to the last field.
std::vector<std::string> TExpTable::BuildLines(int level) const
{
    Lines lines{keyLine(level, "TableName", TableName), Indent(level) + "[Fields]"};
    for (size_t i = 0; i < Fields.size(); ++i) {
        lines.push_back(fieldHead(level, i));
        append(lines, Fields[i]->BuildLines(level));
    }
    return lines;
}

// Adds to Fields without clearing it, so reading into a table that already has fields appends to
// them.
void TExpTable::ReadFields(const std::vector<std::string> &lines)
{
    TableName = keyValue(lines, "TableName");
    size_t position = 0;
    while (position < lines.size() && !equalsIgnoringCase(lines[position], "[Fields]"))
        ++position;
    // A block without "[Fields]" still names the table but gives it no fields.
    if (position == lines.size())
        return;
    ++position;
    while (hasFieldBlock(lines, position)) {
        Lines block;
        position = ReadFieldBlock(lines, position, block);
        auto field = std::make_unique<TTableField>();
        field->Table = this;
        field->ReadFromLines(block);
        Fields.push_back(std::move(field));
    }
}

std::vector<std::string> TExpFilter::BuildLines(int level) const
{
    Lines lines;
    for (size_t i = 0; i < FilterFields.size(); ++i) {
        const TFilterField &field = *FilterFields[i];
        lines.push_back(fieldHead(level, i));
        append(lines, field.Field->BuildLines(level));
        lines.push_back(keyLine(level, "Alias", field.Alias));
        lines.push_back(keyLine(level, "Min", valueToText(field.Min)));
        lines.push_back(keyLine(level, "Max", valueToText(field.Max)));
    }
    return lines;
}

// Removes the filter section from the caller's `masterBlock`, which keeps these field heads out of
// the master's own fields. Without a section the filter stays as it was.
void TExpFilter::ReadFromLines(std::vector<std::string> &masterBlock)
{
    std::optional<Lines> section = ExtractSection("Filter", masterBlock, true, true);
    if (!section)
        return;
    size_t position = 0;
    while (hasFieldBlock(*section, position)) {
        Lines block;
        position = ReadFieldBlock(*section, position, block);
        auto field = std::make_unique<TFilterField>();
        field->Alias = keyValue(block, "Alias");
        // Bounds are kept as text values whatever the field's Type is. A missing key and an empty
        // bound both end up as empty text.
        field->Min = Value::text(keyValue(block, "Min"));
        field->Max = Value::text(keyValue(block, "Max"));
        field->Filter = this;
        field->Field->ReadFromLines(block);
        FilterFields.push_back(std::move(field));
    }
}

std::vector<std::string> TExpMasterTable::BuildLines(int level) const
{
    std::string indent = Indent(level);
    Lines lines = TExpTable::BuildLines(level);
    // Index 1 lies between "TableName=" and "[Fields]"; it exists even for a table without fields,
    // since the base call returns at least those two lines.
    lines.insert(lines.begin() + 1, keyLine(level, "Alias", Alias));
    lines.push_back(indent + "[Filter]");
    append(lines, Filter->BuildLines(level));
    lines.push_back(indent + "[EndFilter]");
    lines.push_back(indent + "[SlaveTables]");
    for (const auto &slave : SlaveTables) {
        // A slave's lines sit one level deeper, and its end line repeats its TableName, by which
        // ExtractSlaveBlock finds where the slave ends.
        append(lines, slave->BuildLines(level + 1));
        lines.push_back(keyLine(level + 1, "EndSlaveTable", slave->TableName));
    }
    lines.push_back(indent + "[EndSlaveTables]");
    lines.push_back(keyLine(level, "EndMasterTable", TableName));
    return lines;
}

// Takes its own copy of the lines because the extractions below delete from it. Template should be
// set before the call, as the slaves get their Query through it.
void TExpMasterTable::ReadFromLines(std::vector<std::string> lines)
{
    // The filter and the slaves are cut out first so that their field heads
    // and "TableName=" lines are never taken for the master's own.
    Filter->ReadFromLines(lines);
    std::optional<Lines> slaveSection = ExtractSection("SlaveTables", lines, true, true);
    ReadFields(lines);
    Alias = keyValue(lines, "Alias");
    // Each pass cuts one slave out of the section, so the loop ends when the section is used up. A
    // slave without its end line stops the reading; the slaves before it are kept.
    while (slaveSection && !slaveSection->empty()) {
        std::optional<Lines> block = ExtractSlaveBlock(*slaveSection);
        if (!block)
            break;
        auto slave = std::make_unique<TExpSlaveTable>();
        // A master without a Template still loads; its slaves then have a null Query.
        slave->Query = Template ? Template->Database->Query : nullptr;
        slave->ReadFields(*block);
        slave->Master = this;
        SlaveTables.push_back(std::move(slave));
    }
}

} // namespace dravel
