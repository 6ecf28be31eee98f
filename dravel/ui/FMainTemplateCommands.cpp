// The template builder's commands on the template's content: moving tables
// into and out of the masters and slaves, filter fields, and reordering by
// drag and drop.
#include "FMainTemplate.h"

#include "FAcercaDe.h"
#include "FFilterField.h"
#include "ListRows.h"

#include <QAction>
#include <QScopeGuard>

namespace dravel {

using namespace listrows;

// Copies each table selected in lbTables into a new master of the template. A table whose name is
// already among the masters is skipped, so running the command twice on the same selection adds
// nothing the second time.
void TFMainTemplate::acPasarTablaMaestraExecute()
{
    // Every new master goes where the first selected master was before the
    // action, so T1 then T2 before B gives T2, T1, B.
    const int position = firstSelectedRow(lbMasterTables);
    // Runs on every way out, also when an exception leaves the loop halfway, so the list shows the
    // masters that were already inserted. The position has to be read before, because refilling
    // rebuilds the list it comes from.
    auto refill = qScopeGuard([this] { fillMasterList(); });
    for (int row : selectedRows(lbTables)) {
        TExpTable &table = *m_template.Database->Tables[static_cast<size_t>(row)];
        if (m_template.IndexOfMaster(table.TableName) >= 0)
            continue;
        ensureFields(table);
        auto master = std::make_unique<TExpMasterTable>();
        master->AssignFrom(table);
        master->Template = &m_template;
        auto &masters = m_template.MasterTables;
        // A negative position, as when no master is selected, appends at the end. The iterator is
        // worked out again in each pass, since the previous insert may have invalidated it, while
        // the index stays valid as the list only grows here.
        const auto where = position >= 0 && position <= static_cast<int>(masters.size())
                               ? masters.begin() + position
                               : masters.end();
        masters.insert(where, std::move(master));
        m_template.Modified = true;
    }
}

void TFMainTemplate::acQuitarTablaMaestraExecute()
{
    const QList<int> rows = selectedRows(lbMasterTables);
    if (rows.isEmpty())
        return;
    // List rows serve directly as indexes into MasterTables, so both must keep the same order. The
    // refill follows at once to bring them back in step.
    eraseRows(m_template.MasterTables, rows);
    m_template.Modified = true;
    fillMasterList();
}

bool TFMainTemplate::dropOnMasters(const QString &kind, QPoint pos) const
{
    // Only masters are reordered here; fields and filter fields are refused.
    return kind == "masters" && lbMasterTables->itemAt(pos) != nullptr;
}

void TFMainTemplate::moveMaster(int from, int to)
{
    const int count = static_cast<int>(m_template.MasterTables.size());
    // With three masters, only 0 to 2 pass for either index. A master dropped on itself returns
    // before Modified is set, so it does not lead to a prompt to save.
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return;
    moveEntry(m_template.MasterTables, from, to);
    m_template.Modified = true;
    fillMasterList();
    // The moved master stays the selected one, so its views stay shown.
    lbMasterTables->setCurrentRow(to);
}

// Adds the selected tables as slaves of the current master, placed in the same way as new masters
// are in acPasarTablaMaestraExecute. Without a current master nothing happens.
void TFMainTemplate::acPasarTablaEsclavaExecute()
{
    TExpMasterTable *master = currentMaster();
    if (!master)
        return;
    const int position = firstSelectedRow(lbSlaveTables);
    auto refill = qScopeGuard([this] { fillSlaveList(); });
    for (int row : selectedRows(lbTables)) {
        TExpTable &table = *m_template.Database->Tables[static_cast<size_t>(row)];
        // A master holds a slave name once and cannot be its own slave. The check reads the
        // growing list, so it also sees the slaves added in earlier passes.
        if (master->IndexOfSlave(table.TableName) >= 0 || table.TableName == master->TableName)
            continue;
        ensureFields(table);
        auto slave = std::make_unique<TExpSlaveTable>();
        slave->AssignFrom(table);
        slave->Master = master;
        auto &slaves = master->SlaveTables;
        const auto where = position >= 0 && position <= static_cast<int>(slaves.size())
                               ? slaves.begin() + position
                               : slaves.end();
        slaves.insert(where, std::move(slave));
        m_template.Modified = true;
    }
}

void TFMainTemplate::acQuitarTablaEsclavaExecute()
{
    TExpMasterTable *master = currentMaster();
    const QList<int> rows = selectedRows(lbSlaveTables);
    if (!master || rows.isEmpty())
        return;
    // lbFields may show one of the removed slaves.
    for (int row : rows)
        if (row < static_cast<int>(master->SlaveTables.size()) &&
            m_fieldsTable == master->SlaveTables[static_cast<size_t>(row)].get())
            fillFields(master, false);
    // Must come after the loop above. Erasing first would leave m_fieldsTable pointing to a freed
    // slave, and the comparison would read entries that are gone.
    eraseRows(master->SlaveTables, rows);
    m_template.Modified = true;
    fillSlaveList();
}

void TFMainTemplate::acPasarCampoFiltroExecute()
{
    TExpMasterTable *master = currentMaster();
    // The rows of lbFields are used below as indexes into master->Fields, so the list must be
    // showing the master itself. With a slave's fields on show, the same rows would pick other
    // fields.
    if (!master || m_fieldsTable != master)
        return;
    const int position = firstSelectedRow(lvFilterFields);
    auto refill = qScopeGuard([this] { fillFilterFields(); });
    auto &filterFields = master->Filter->FilterFields;
    for (int row : selectedRows(lbFields)) {
        if (row >= static_cast<int>(master->Fields.size()))
            continue;
        const TTableField &field = *master->Fields[static_cast<size_t>(row)];
        if (master->Filter->IndexOfField(field.Name) >= 0)
            continue;
        auto filterField = std::make_unique<TFilterField>();
        // The filter field has a Field object of its own, filled from the table's field; the table
        // keeps its own entry.
        filterField->Field->AssignFrom(field);
        filterField->Filter = master->Filter.get();
        const auto where = position >= 0 && position <= static_cast<int>(filterFields.size())
                               ? filterFields.begin() + position
                               : filterFields.end();
        filterFields.insert(where, std::move(filterField));
        m_template.Modified = true;
    }
}

void TFMainTemplate::acQuitarCampoFiltroExecute()
{
    TExpMasterTable *master = currentMaster();
    const QList<int> rows = selectedRows(lvFilterFields);
    if (!master || rows.isEmpty())
        return;
    eraseRows(master->Filter->FilterFields, rows);
    m_template.Modified = true;
    fillFilterFields();
}

void TFMainTemplate::acEditFilterFieldExecute()
{
    TExpMasterTable *master = currentMaster();
    const int row = firstSelectedRow(lvFilterFields);
    if (!master || row < 0 || row >= static_cast<int>(master->Filter->FilterFields.size()))
        return;
    // The dialog works on the filter field by reference, so the list is refilled however the
    // dialog ends, not just when it is accepted.
    auto refill = qScopeGuard([this] { fillFilterFields(); });
    TFFilterField dialog(this, *master->Filter->FilterFields[static_cast<size_t>(row)]);
    // 1 is the value of QDialog::Accepted; after another result the template's Modified flag stays
    // as it was.
    if (dialog.exec() == 1)
        m_template.Modified = true;
}

bool TFMainTemplate::dropOnFilterFields(const QString &kind, QPoint pos)
{
    if (kind == "fields") {
        // Brings the action's enabled state up to date before it is read, so a drop is accepted
        // under the same conditions as the command itself.
        updateActions();
        return acPasarCampoFiltro->isEnabled();
    }
    // Reordering needs a row under the pointer, whereas fields may also be dropped on the empty
    // part of the list, where they are appended.
    return kind == "filters" && lvFilterFields->itemAt(pos) != nullptr;
}

void TFMainTemplate::droppedOnFilterFields(const QString &kind, QPoint pos)
{
    QTreeWidgetItem *target = lvFilterFields->itemAt(pos);
    if (kind == "fields") {
        // The new filter fields go before the row they were dropped on.
        if (target)
            target->setSelected(true);
        else
            lvFilterFields->clearSelection();
        // The drop position reaches the command through the selection: acPasarCampoFiltroExecute
        // inserts at the first selected row, and with nothing selected it appends.
        runAction(acPasarCampoFiltro);
    } else if (target) {
        // The dragged filter field is taken to be the first selected row; the target row gives the
        // index it moves to.
        moveFilterField(firstSelectedRow(lvFilterFields),
                        lvFilterFields->indexOfTopLevelItem(target));
    }
}

// Both indexes refer to the current master's filter fields. As in moveMaster, indexes out of range
// and a move onto the same row change nothing and leave Modified alone.
void TFMainTemplate::moveFilterField(int from, int to)
{
    TExpMasterTable *master = currentMaster();
    if (!master)
        return;
    auto &filterFields = master->Filter->FilterFields;
    const int count = static_cast<int>(filterFields.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return;
    moveEntry(filterFields, from, to);
    m_template.Modified = true;
    fillFilterFields();
}

void TFMainTemplate::acAcercaDeExecute()
{
    TFAcercaDe about(this);
    about.exec();
}

} // namespace dravel
