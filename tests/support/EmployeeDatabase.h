#pragma once

#include "TempDatabase.h"

#include <set>
#include <string>

namespace dravel::test {

// Firebird's own EMPLOYEE example in a temporary folder: the source with its
// rows (ten tables, computed columns, ARRAY columns, foreign keys in a cycle,
// generators fed by triggers) and an empty target restored from its schema,
// generators at 0. Neither is open: the embedded engine lets one process at
// a time hold a file, and tests often hand them to the dravel command.
class EmployeeDatabase
{
public:
    EmployeeDatabase();

    const TempDir &dir() const { return m_dir; }
    const std::string &source() const { return m_source; }
    const std::string &target() const { return m_target; }

    // The ten tables in alphabetical order.
    static const std::vector<std::string> &tableNames();

    // Writes a template that lists `tables` of the source as masters, each
    // with all its fields as the builder reads them (ARRAY columns, which no
    // data file can carry, only when `withArrays`; none of the fields named
    // "TABLE.FIELD" in `leaveOut`). Every test that opened the source must
    // have closed it.
    void writeTemplate(const std::string &path, const std::vector<std::string> &tables,
                       bool withArrays = false, const std::set<std::string> &leaveOut = {}) const;

private:
    TempDir m_dir;
    std::string m_source;
    std::string m_target;
};

} // namespace dravel::test
