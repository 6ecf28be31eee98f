/*
 * Keeps the master list of a template that always has a database link object, made on
 * construction.
 */
#include "ExportTemplate.h"

namespace dravel {

TExportTemplate::TExportTemplate() : Database(std::make_unique<TExportDatabase>()) {}

TExportTemplate::~TExportTemplate()
{
    ClearMasters();
}

int TExportTemplate::IndexOfMaster(const std::string &name) const
{
    // An exact, case-sensitive match; with duplicate names the first wins.
    for (size_t i = 0; i < MasterTables.size(); ++i)
        if (MasterTables[i]->TableName == name)
            return static_cast<int>(i);
    return -1;
}

void TExportTemplate::ClearMasters()
{
    MasterTables.clear();
}

void TExportTemplate::Reset()
{
    ClearMasters();
    // Name, dates, FileName and the database link stay.
    Modified = false;
}

int TExportTemplate::SelectedCount() const
{
    int count = 0;
    for (const auto &master : MasterTables)
        count += master->Selected ? 1 : 0;
    return count;
}

} // namespace dravel
