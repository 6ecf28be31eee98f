// A whole real database through the command: Firebird's EMPLOYEE example,
// all ten tables in alphabetical order, exported, imported with --retry and
// --sync-generators into an empty copy of its schema, and compared with
// dravel verify.
#include "support/EmployeeDatabase.h"
#include "support/Process.h"

#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace dravel;

namespace {

using CommandRun = test::ProcessRun;

CommandRun runDravel(const std::string &args)
{
    return test::runProcess(std::string(DRAVEL_BINARY) + " " + args);
}

bool has(const std::string &text, const std::string &piece)
{
    return text.find(piece) != std::string::npos;
}

class EmployeeCommand : public testing::Test
{
protected:
    std::string path(const std::string &name) const { return employee.dir().file(name).string(); }

    CommandRun exportAll(const std::string &tpl, const std::string &file,
                         const std::string &more = "")
    {
        return runDravel("export --database " + employee.source() + " --template " + tpl +
                         " --output " + file + more);
    }
    CommandRun import(const std::string &file, const std::string &more = "")
    {
        return runDravel("import --database " + employee.target() + " " + file + " --error-log " +
                         path("error.log") + more);
    }
    CommandRun verify(const std::string &tpl)
    {
        return runDravel("verify --database " + employee.source() + " --database " +
                         employee.target() + " --template " + tpl);
    }

    test::EmployeeDatabase employee;
};

} // namespace

TEST_F(EmployeeCommand, RoundTripOfAllTablesStopsAtTheDepartmentManagerCycle)
{
    // Every managed department is managed by one of its own employees, the
    // head office (000) among them: no order of single INSERT statements
    // loads those rows, nor anything that refers to them.
    const std::string tpl = path("all.vmt");
    employee.writeTemplate(tpl, test::EmployeeDatabase::tableNames());
    CommandRun run = exportAll(tpl, path("all.vmd"));
    ASSERT_EQ(run.status, 0) << run.output;

    run = import(path("all.vmd"), " --retry --sync-generators");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(has(run.output, "Reintento 1: ")) << run.output;
    EXPECT_TRUE(has(run.output, "Generador CUST_NO_GEN: de 0 a 1015")) << run.output;
    EXPECT_FALSE(has(run.output, "Generador EMP_NO_GEN")) << run.output;

    run = verify(tpl);
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char *equal : {"COUNTRY:", "CUSTOMER:", "JOB:"})
        EXPECT_FALSE(has(run.output, equal)) << equal << "\n" << run.output;
    EXPECT_TRUE(has(run.output, "DEPARTMENT: 21 filas en A, 0 en B, 21 diferencias\n"
                                "  falta en B: DEPT_NO='000'\n"))
        << run.output;
    EXPECT_TRUE(has(run.output, "10 tablas comparadas, 7 distintas")) << run.output;
}

TEST_F(EmployeeCommand, RoundTripWithManagersSecondGivesWhatTheDatabaseAllows)
{
    // The managers travel in a second file, as UPDATE statements; the rest
    // in alphabetical order. Only the 3 sales that the database's own CHECK
    // refuses (shipped to a customer on hold) stay behind.
    const std::string tpl = path("all.vmt");
    employee.writeTemplate(tpl, test::EmployeeDatabase::tableNames(), false,
                           {"DEPARTMENT.MNGR_NO"});
    const std::string managers = path("managers.vmt");
    employee.writeTemplate(managers, {"DEPARTMENT"}, false,
                           {"DEPARTMENT.DEPARTMENT", "DEPARTMENT.HEAD_DEPT", "DEPARTMENT.BUDGET",
                            "DEPARTMENT.LOCATION", "DEPARTMENT.PHONE_NO"});
    ASSERT_EQ(exportAll(tpl, path("all.vmd")).status, 0);
    CommandRun run = exportAll(managers, path("managers.vmd"), " --update DEPARTMENT");
    ASSERT_EQ(run.status, 0) << run.output;

    run = import(path("all.vmd"), " --retry");
    EXPECT_EQ(run.status, 1) << run.output;
    run = import(path("managers.vmd"), " --sync-generators");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Generador CUST_NO_GEN: de 0 a 1015")) << run.output;
    EXPECT_TRUE(has(run.output, "Generador EMP_NO_GEN: de 0 a 145")) << run.output;
    run = import(path("managers.vmd"), " --sync-generators");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Ningún generador necesitaba moverse")) << run.output;

    const std::string full = path("full.vmt");
    employee.writeTemplate(full, test::EmployeeDatabase::tableNames());
    run = verify(full);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, "SALES: 33 filas en A, 30 en B, 3 diferencias\n"
                          "  falta en B: PO_NUMBER='V9333005'\n"
                          "  falta en B: PO_NUMBER='V9333006'\n"
                          "  falta en B: PO_NUMBER='V93F0020'\n"
                          "10 tablas comparadas, 1 distintas\n");

    // Equal databases: status 0.
    run = runDravel("verify --database " + employee.source() + " --database " + employee.source() +
                    " --template " + full);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "10 tablas comparadas, 0 distintas\n");

    // The next new customer and employee get numbers of their own.
    db::Connection connection;
    connection.setDatabaseName(employee.target());
    connection.open();
    db::Transaction transaction(connection);
    db::Statement insert(transaction);
    insert.setSql("INSERT INTO CUSTOMER (CUSTOMER, COUNTRY) VALUES ('Nuevo', 'USA')");
    insert.execute();
    insert.setSql("INSERT INTO EMPLOYEE (FIRST_NAME, LAST_NAME, DEPT_NO, JOB_CODE, JOB_GRADE, "
                  "JOB_COUNTRY, SALARY) VALUES ('Ana', 'Nueva', '600', 'Eng', 3, 'USA', 60000)");
    insert.execute();
    db::Query query(transaction);
    query.setSql("SELECT (SELECT CUST_NO FROM CUSTOMER WHERE CUSTOMER = 'Nuevo'), "
                 "(SELECT EMP_NO FROM EMPLOYEE WHERE LAST_NAME = 'Nueva') FROM RDB$DATABASE");
    query.open();
    EXPECT_EQ(query.value(0).integerValue(), 1016);
    EXPECT_EQ(query.value(1).integerValue(), 146);
}
