#pragma once

#include "ExpMasterTable.h"
#include "ExportDatabase.h"

#include <memory>
#include <string>
#include <vector>

namespace dravel {

// The description of one transfer: master tables with their slaves, fields
// and filters. Owns its database link object and its masters.
class TExportTemplate
{
public:
    TExportTemplate();
    ~TExportTemplate();
    TExportTemplate(const TExportTemplate &) = delete;
    TExportTemplate &operator=(const TExportTemplate &) = delete;

    std::string Name;
    std::string Author;
    double CreationDate = 0;     // day count; set only by reading a file
    double ModificationDate = 0; // day count; set only by reading a file
    std::string FileName = "export_template.vmt";
    bool Modified = false;
    std::unique_ptr<TExportDatabase> Database;
    std::vector<std::unique_ptr<TExpMasterTable>> MasterTables;

    // Appends the masters of the file named by FileName; returns its number
    // of lines. Throws dravel::Error for a file that cannot be read or a
    // date that does not read.
    int Load();
    // Replaces the file named by FileName (atomically). Throws dravel::Error.
    void Save();
    std::vector<std::string> BuildLines(int level) const;

    int IndexOfMaster(const std::string &name) const;
    void ClearMasters();
    void Reset();
    int SelectedCount() const;
};

} // namespace dravel
