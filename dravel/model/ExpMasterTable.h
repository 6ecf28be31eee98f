#pragma once

#include "ExpFilter.h"
#include "ExpSlaveTable.h"
#include "Progress.h"

#include <cstdint>
#include <optional>

namespace dravel {

class TExportTemplate;

// A master table: its own rows, then those of its slaves, all narrowed by
// its filter. Owns its slaves and its filter.
class TExpMasterTable : public TExpTable
{
public:
    TExpMasterTable();
    ~TExpMasterTable() override;

    std::string Alias;
    bool Selected = false;
    IncidentCallback OnMessage;
    std::vector<std::unique_ptr<TExpSlaveTable>> SlaveTables;
    TExportTemplate *Template = nullptr; // not owned
    std::unique_ptr<TExpFilter> Filter;
    // Set: the SELECTs of the master and its slaves take only the record
    // versions that transactions from this number on wrote (an export by
    // changes).
    std::optional<int64_t> ChangedSince;

    void BuildSelect() override;
    bool BuildInsert() override;
    bool BuildUpdate() override;
    bool BuildMerge() override;
    // The master's rows, then each slave's. A failure is reported through
    // OnMessage ("Problema exportando ...") and ends this master's export;
    // what was handed on before it stays. Only dravel::Interrupted (a lost
    // connection, a cancel) leaves it, ending the whole run.
    void ExportRows(StatementShape shape, StatementSink &sink) override;
    using TExpTable::ExportRows;
    virtual std::string BuildWhere() const;

    std::string DisplayName() const { return Alias.empty() ? TableName : Alias; }
    int IndexOfSlave(const std::string &name) const;
    void ClearSlaves();
    std::vector<std::string> BuildLines(int level) const;
    void ReadFromLines(std::vector<std::string> lines);

private:
    void report(const std::string &problem) const;
    void checkFilterNames() const;
    // The WHERE clause of a slave's SELECT.
    std::string slaveWhere(const TExpSlaveTable &slave) const;
    // `where` narrowed to ChangedSince on `table`'s rows.
    std::string withChanges(const std::string &where, const std::string &table) const;
};

} // namespace dravel
