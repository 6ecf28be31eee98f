#include "ExpMasterTable.h"

#include "Identifier.h"

#include "db/CodePage.h"
#include "db/Interrupted.h"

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

bool TExpMasterTable::BuildSelect()
{
    std::string where = " " + BuildWhere();
    TExpTable::BuildSelect();
    SelectSQL += where;
    for (auto &slave : SlaveTables) {
        slave->BuildSelect();
        slave->SelectSQL += where;
    }
    return true;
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
        OnMessage("Problema exportando " + DisplayName() + ": " + problem, nullptr, 1);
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
