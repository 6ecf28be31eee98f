/*
 * Gives a test its own copies of two prebuilt database files and builds an export template from
 * the source. writeTemplate opens the source for just one call: it loads the schema, copies the
 * wanted tables as masters, drops the unwanted fields and saves, then closes the connection.
 */
#include "EmployeeDatabase.h"

#include "db/FieldType.h"
#include "db/TableSchema.h"
#include "model/ExportTemplate.h"

#include <algorithm>
#include <filesystem>

namespace dravel::test {

EmployeeDatabase::EmployeeDatabase()
{
    namespace fs = std::filesystem;
    const fs::path built = DRAVEL_EMPLOYEE_DIR;
    m_source = m_dir.file("employee.fdb").string();
    m_target = m_dir.file("target.fdb").string();
    fs::copy_file(built / "employee.fdb", m_source);
    fs::copy_file(built / "empty.fdb", m_target);
}

const std::vector<std::string> &EmployeeDatabase::tableNames()
{
    static const std::vector<std::string> names = {
        "COUNTRY", "CUSTOMER", "DEPARTMENT",       "EMPLOYEE",       "EMPLOYEE_PROJECT",
        "JOB",     "PROJECT",  "PROJ_DEPT_BUDGET", "SALARY_HISTORY", "SALES"};
    return names;
}

void EmployeeDatabase::writeTemplate(const std::string &path,
                                     const std::vector<std::string> &tables, bool withArrays,
                                     const std::set<std::string> &leaveOut) const
{
    db::Connection connection;
    connection.setDatabaseName(m_source);
    connection.open();
    db::TableSchema schema(connection);
    TExportTemplate tpl;
    tpl.Database->IBDatabase = &connection;
    tpl.Database->SchemaTable = &schema;
    tpl.Database->LoadTables(true);
    // The masters follow the order of `tables`, not that of the schema; a name that matches no
    // table adds nothing.
    for (const std::string &name : tables) {
        for (const auto &table : tpl.Database->Tables) {
            if (table->TableName != name)
                continue;
            auto master = std::make_unique<TExpMasterTable>();
            master->AssignFrom(*table);
            master->Template = &tpl;
            // Array columns show up here as ftUnknown. Entries of `leaveOut` match on table and
            // field together, so a field of the same name in another table stays.
            std::erase_if(master->Fields, [&](const auto &f) {
                return (!withArrays && f->Type == ftUnknown) ||
                       leaveOut.count(name + "." + f->Name);
            });
            tpl.MasterTables.push_back(std::move(master));
        }
    }
    tpl.Name = "EMPLOYEE";
    tpl.FileName = path;
    tpl.Save();
    connection.close();
}

} // namespace dravel::test
