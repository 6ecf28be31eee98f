#include "ExpMasterTable.h"

#include "Identifier.h"

#include "db/CodePage.h"
#include "db/Interrupted.h"

#include <algorithm>
#include <cctype>

namespace dravel {

TExpMasterTable::TExpMasterTable() : Filter(std::make_unique<TExpFilter>())
{
    Filter->Master = this;
}

TExpMasterTable::~TExpMasterTable()
{
    ClearSlaves();
}

std::string TExpMasterTable::BuildWhere() const
{
    std::string condition = Filter->ConditionText();
    return condition.empty() ? std::string() : "WHERE " + condition;
}

void TExpMasterTable::BuildSelect()
{
    std::string where = " " + withChanges(BuildWhere(), TableName);
    TExpTable::BuildSelect();
    SelectSQL += where;
    for (auto &slave : SlaveTables) {
        slave->BuildSelect();
        slave->SelectSQL += " " + withChanges(slaveWhere(*slave), slave->TableName);
    }
}

std::string TExpMasterTable::withChanges(const std::string &where, const std::string &table) const
{
    if (!ChangedSince)
        return where;
    // Qualified: a slave's condition may hold a subquery on the master.
    std::string changed = table + ".RDB$RECORD_VERSION >= " + std::to_string(*ChangedSince);
    if (where.empty())
        return "WHERE " + changed;
    constexpr std::string_view keyword = "WHERE ";
    return "WHERE (" + where.substr(keyword.size()) + ") AND " + changed;
}

namespace {

// Unquoted names, which the database reads in capitals.
bool sameName(const std::string &a, const std::string &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

bool hasField(const TExpTable &table, const std::string &name)
{
    return std::any_of(table.Fields.begin(), table.Fields.end(),
                       [&](const auto &field) { return sameName(field->Name, name); });
}

} // namespace

std::string TExpMasterTable::slaveWhere(const TExpSlaveTable &slave) const
{
    // A slave that has every column the filter names is narrowed on its own
    // columns. One that lacks some (a filter on the customer's name, the
    // sales as slave) would fail on the unknown column: its rows are those
    // whose master key, by the same names, belongs to a master row inside
    // the filter. Without a master key there is no such link, and the
    // database's refusal is what the person gets to read.
    const std::vector<std::string> keys = PrimaryKeyNames();
    const bool ownColumns = std::all_of(
        Filter->FilterFields.begin(), Filter->FilterFields.end(),
        [&](const auto &field) { return hasField(slave, field->Field->Name); });
    if (ownColumns || keys.empty())
        return BuildWhere();
    std::string condition;
    for (const std::string &key : keys)
        condition += TableName + "." + key + " = " + slave.TableName + "." + key + " AND ";
    return "WHERE EXISTS (SELECT 1 FROM " + TableName + " WHERE " + condition +
           Filter->ConditionText(TableName) + ")";
}

bool TExpMasterTable::BuildInsert()
{
    TExpTable::BuildInsert();
    for (auto &slave : SlaveTables)
        slave->BuildInsert();
    return true;
}

bool TExpMasterTable::BuildUpdate()
{
    TExpTable::BuildUpdate();
    for (auto &slave : SlaveTables)
        slave->BuildUpdate();
    return true;
}

bool TExpMasterTable::BuildMerge()
{
    TExpTable::BuildMerge();
    for (auto &slave : SlaveTables)
        slave->BuildMerge();
    return true;
}

void TExpMasterTable::report(const std::string &problem) const
{
    if (OnMessage)
        OnMessage("Problema exportando " + DisplayName() + ": " + problem, nullptr,
                  IncidentKind::Problem);
}

void TExpMasterTable::ExportRows(StatementShape shape, StatementSink &sink)
{
    // An UPDATE without a key would overwrite every row of the target (and
    // a merge cannot match any): such a table is reported and left out, and
    // the master's other tables go on.
    auto exportTable = [&](TExpTable &table) {
        if (shape != StatementShape::Insert && table.KeyNames().empty()) {
            report("la tabla " + table.TableName + " no tiene clave primaria");
            return;
        }
        table.TExpTable::ExportRows(shape, sink);
    };
    try {
        checkFilterNames();
        exportTable(*this);
        for (auto &slave : SlaveTables) {
            slave->RowProgress = RowProgress;
            exportTable(*slave);
        }
    } catch (const Interrupted &) {
        throw; // the whole run ends, not just this master
    } catch (const Error &e) {
        report(e.what());
    }
}

void TExpMasterTable::checkFilterNames() const
{
    // The filter's names go into the WHERE clause of the master and of every
    // slave: a name that is not a plain identifier could change the query.
    for (const auto &field : Filter->FilterFields)
        if (!isPlainIdentifier(field->Field->Name))
            throw Error("nombre de campo de filtro no válido en "_w + TableName + ": \"" +
                        field->Field->Name + "\"");
}

int TExpMasterTable::IndexOfSlave(const std::string &name) const
{
    for (size_t i = 0; i < SlaveTables.size(); ++i)
        if (SlaveTables[i]->TableName == name)
            return static_cast<int>(i);
    return -1;
}

void TExpMasterTable::ClearSlaves()
{
    SlaveTables.clear();
}

} // namespace dravel
