// Firebird's own EMPLOYEE example travelling through data files: computed
// columns, ARRAY columns, tables that fail half-way.
#include "support/EmployeeDatabase.h"
#include "support/TempDatabase.h"

#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "TestPrompts.h"
#include "transfer/DataFile.h"
#include "transfer/Runs.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace dravel;

namespace {

// Binary mode keeps each CR LF as it is on disk, which the line counts below rely on. A file that
// cannot be opened reads as an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int64_t countOf(const std::string &text, const std::string &piece)
{
    int64_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

void exec(const std::string &database, const std::vector<std::string> &statements)
{
    db::Connection connection;
    connection.setDatabaseName(database);
    connection.open();
    test::execute(connection, statements);
}

// Takes the first column of the first row, so the select must return a row with an integer. Each
// call opens its own connection and transaction and therefore sees what earlier steps have
// committed.
int64_t scalar(const std::string &database, const std::string &select)
{
    db::Connection connection;
    connection.setDatabaseName(database);
    connection.open();
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql(select);
    query.open();
    return query.value(0).integerValue();
}

// Collects the messages of one run. The callback holds a pointer to this object, so the object
// must stay in place and outlive the exporter or importer that calls it. Incidents of other kinds
// than Problem are dropped, which lets a test read an empty list as a run without problems.
struct Incidents
{
    std::vector<std::string> problems;
    IncidentCallback callback()
    {
        return [this](const std::string &m, const TExpFilter *, IncidentKind kind) {
            if (kind == IncidentKind::Problem)
                problems.push_back(m);
        };
    }
};

// Exports what the template file selects; `adjust` may change the loaded
// template (update mode, filters, slaves) before the run.
ExportOutcome exportFile(const std::string &database, const std::string &templatePath,
                         const std::string &file, Incidents &incidents,
                         const std::function<void(TExportTemplate &)> &adjust = {})
{
    db::Connection connection;
    connection.setDatabaseName(database);
    connection.open();
    db::Transaction transaction(connection);
    db::Query query(transaction);
    // Declared after the query because its template is given the query's address: locals are
    // destroyed in reverse order, so the exporter goes first.
    TTableExporter exporter;
    exporter.Incident = incidents.callback();
    exporter.Template->Database->Query = &query;
    exporter.Template->FileName = templatePath;
    exporter.Template->Load();
    // The tables exist only once the template is loaded. Selecting them before adjust runs leaves
    // adjust the last word on what is exported.
    for (auto &master : exporter.Template->MasterTables)
        master->Selected = true;
    if (adjust)
        adjust(*exporter.Template);
    test::TestPrompts files;
    files.file = file;
    return RunExport(exporter, files);
}

ImportResult importFile(const std::string &database, const std::string &file,
                        const std::string &errorLog, Incidents &incidents, bool retry = false)
{
    // The lambda sets up the importer. With retry on, statements refused over a foreign key get
    // another run after later ones have gone in.
    return test::importInto(database, file, errorLog, [&](TTableExporter &importer) {
        importer.Incident = incidents.callback();
        importer.RetryForeignKeys = retry;
    });
}

// GoogleTest builds a new fixture for each test, so employee is constructed anew every time. The
// tests count on that, since they delete rows and alter tables in the source.
class Employee : public testing::Test
{
protected:
    std::string path(const std::string &name) const { return employee.dir().file(name).string(); }

    test::EmployeeDatabase employee;
};

} // namespace

TEST_F(Employee, ComputedColumnsAreReadAndFilteredOnButNeverWritten)
{
    const std::string tpl = path("t.vmt");
    employee.writeTemplate(tpl, {"EMPLOYEE", "SALARY_HISTORY", "SALES"});
    const std::string file = path("out.vmd");
    Incidents exported;
    // EMPLOYEE as UPDATE statements, narrowed by its computed FULL_NAME.
    ASSERT_EQ(exportFile(employee.source(), tpl, file, exported,
                         [](TExportTemplate &t) {
                             // Index 0 is EMPLOYEE because writeTemplate was given it first;
                             // reordering that list would filter another table.
                             TExpMasterTable &e = *t.MasterTables[0];
                             e.UpdateMode = true;
                             auto filter = std::make_unique<TFilterField>();
                             filter->Field = std::make_unique<TTableField>();
                             filter->Field->Name = "FULL_NAME";
                             filter->Field->Type = 24;
                             filter->Min = Value::text("A");
                             filter->Max = Value::text("L");
                             // The link back to the owning filter is set before the move, after
                             // which the local pointer is empty.
                             filter->Filter = e.Filter.get();
                             e.Filter->FilterFields.push_back(std::move(filter));
                         }),
              ExportOutcome::Written);
    EXPECT_TRUE(exported.problems.empty()) << exported.problems.front();
    std::string content = readFile(file);
    for (const char *computed : {"FULL_NAME", "NEW_SALARY", "AGED"})
        EXPECT_EQ(content.find(computed), std::string::npos) << computed;
    int64_t updates = countOf(content, "UPDATE EMPLOYEE SET ");
    // BETWEEN includes both bounds, so the expected count treats 'A' and 'L' as the filter's Min
    // and Max do.
    EXPECT_EQ(updates, scalar(employee.source(),
                              "SELECT COUNT(*) FROM EMPLOYEE WHERE FULL_NAME BETWEEN 'A' AND 'L'"));
    // More than none and fewer than all: without both bounds, a filter that was ignored or matched
    // nothing could pass unseen.
    EXPECT_GT(updates, 0);
    EXPECT_LT(updates, scalar(employee.source(), "SELECT COUNT(*) FROM EMPLOYEE"));
    const int64_t history = scalar(employee.source(), "SELECT COUNT(*) FROM SALARY_HISTORY");
    const int64_t sales = scalar(employee.source(), "SELECT COUNT(*) FROM SALES");

    // Back into the source, with the history and the sales emptied first:
    // every row arrives but the 3 sales the database's own CHECK refuses.
    exec(employee.source(), {"DELETE FROM SALES", "DELETE FROM SALARY_HISTORY"});
    Incidents imported;
    ImportResult result = importFile(employee.source(), file, path("error.log"), imported);
    EXPECT_TRUE(result.committed);
    // Refused statements count as well, so the three failed sales are part of this sum, and they
    // do not keep the rest from being committed.
    EXPECT_EQ(result.statements, updates + history + sales);
    EXPECT_EQ(result.failed, 3);
    for (const std::string &problem : imported.problems)
        EXPECT_NE(problem.find("CHECK"), std::string::npos) << problem;
    // This equality also shows that the EMPLOYEE updates, which write back the values already
    // there, add no history rows of their own.
    EXPECT_EQ(scalar(employee.source(), "SELECT COUNT(*) FROM SALARY_HISTORY"), history);
    EXPECT_EQ(scalar(employee.source(), "SELECT COUNT(*) FROM SALES"), sales - 3);
}

TEST_F(Employee, NullArrayColumnsTravelAsNull)
{
    // JOB and PROJ_DEPT_BUDGET have an ARRAY column each, NULL in every row;
    // the template lists every column, as the builder writes it.
    const std::string tpl = path("t.vmt");
    employee.writeTemplate(tpl, {"COUNTRY", "JOB", "PROJ_DEPT_BUDGET"}, true);
    const std::string file = path("out.vmd");
    Incidents exported;
    ASSERT_EQ(exportFile(employee.source(), tpl, file, exported), ExportOutcome::Written);
    EXPECT_TRUE(exported.problems.empty()) << exported.problems.front();
    std::string content = readFile(file);
    EXPECT_EQ(countOf(content, "INSERT INTO COUNTRY("), 16);
    EXPECT_EQ(countOf(content, "INSERT INTO JOB("), 31);
    EXPECT_EQ(countOf(content, "INSERT INTO PROJ_DEPT_BUDGET("), 24);

    // Only the budgets are emptied. COUNTRY and JOB keep their rows, so their 47 inserts must fail
    // while the 24 budget inserts go through in the same run.
    exec(employee.source(), {"DELETE FROM PROJ_DEPT_BUDGET"});
    Incidents imported;
    ImportResult result = importFile(employee.source(), file, path("error.log"), imported);
    // COUNTRY and JOB are there already; the budgets arrive with NULL arrays.
    EXPECT_EQ(result.failed, 16 + 31);
    EXPECT_EQ(scalar(employee.source(), "SELECT COUNT(*) FROM PROJ_DEPT_BUDGET "
                                        "WHERE QUART_HEAD_CNT IS NULL"),
              24);
}

TEST_F(Employee, TableThatFailsHalfWayLeavesNoneOfItsRows)
{
    // The 8th customer's row cannot be read: its computed column divides by
    // zero. CUSTOMER travels as COUNTRY's slave, DEPARTMENT after both. An
    // INTEGER column: Firebird 4 makes the quotient of BIGINTs an INT128.
    exec(employee.source(), {"ALTER TABLE CUSTOMER ADD SHARE_OF COMPUTED BY "
                             "(CAST(100 / (CUST_NO - 1008) AS INTEGER))"});
    const std::string tpl = path("t.vmt");
    employee.writeTemplate(tpl, {"COUNTRY", "CUSTOMER", "DEPARTMENT"});
    const std::string file = path("out.vmd");
    Incidents exported;
    ASSERT_EQ(exportFile(employee.source(), tpl, file, exported,
                         [](TExportTemplate &t) {
                             // Indexes follow the template: 0 COUNTRY, 1 CUSTOMER, 2 DEPARTMENT.
                             // The slave must be filled from entry 1 before the erase destroys it.
                             // Its Master pointer stays valid, since erasing a later element
                             // leaves the object behind entry 0 where it is.
                             auto slave = std::make_unique<TExpSlaveTable>();
                             slave->AssignFrom(*t.MasterTables[1]);
                             slave->Query = t.MasterTables[1]->Query;
                             slave->Master = t.MasterTables[0].get();
                             t.MasterTables[0]->SlaveTables.push_back(std::move(slave));
                             t.MasterTables.erase(t.MasterTables.begin() + 1);
                         }),
              ExportOutcome::Written);
    // One unreadable row gives one problem, reported under the master's name although the slave
    // failed, and the run still ends as Written.
    ASSERT_EQ(exported.problems.size(), 1u);
    EXPECT_NE(exported.problems[0].find("Problema exportando COUNTRY: "), std::string::npos);
    std::string content = readFile(file);
    EXPECT_EQ(countOf(content, "INSERT INTO COUNTRY("), 16);
    // Customers before the 8th could be read, so their statements must have been taken back.
    // COUNTRY's 16, from the same master, stay.
    EXPECT_EQ(content.find("INSERT INTO CUSTOMER("), std::string::npos);
    EXPECT_EQ(countOf(content, "INSERT INTO DEPARTMENT("), 21);
    // 37 line ends in all, exactly the COUNTRY and DEPARTMENT rows, so no stray line of CUSTOMER
    // is left under any other form.
    EXPECT_EQ(countOf(content, "\r\n"), 16 + 21);
}

TEST_F(Employee, RetryResolvesForeignKeyOrder)
{
    // Every managed department is managed by one of its own employees: a
    // cycle no order of single statements can load. Without the managers,
    // alphabetical order still puts EMPLOYEE_PROJECT before PROJECT.
    exec(employee.source(), {"UPDATE DEPARTMENT SET MNGR_NO = NULL"});
    const std::string tpl = path("t.vmt");
    employee.writeTemplate(tpl, test::EmployeeDatabase::tableNames());
    const std::string file = path("all.vmd");
    Incidents exported;
    ASSERT_EQ(exportFile(employee.source(), tpl, file, exported), ExportOutcome::Written);
    ASSERT_TRUE(exported.problems.empty()) << exported.problems.front();
    const std::string emptyTarget = path("empty.fdb");
    // Copied before any import, so that the plain run and the retrying run both start from the
    // same empty tables.
    std::filesystem::copy_file(employee.target(), emptyTarget);

    Incidents once;
    ImportResult plain = importFile(emptyTarget, file, path("plain.log"), once);
    // The 3 sales refused by their CHECK plus the 28 EMPLOYEE_PROJECT rows that come before their
    // projects. It is a lower bound because other tables may also arrive ahead of the rows they
    // refer to.
    EXPECT_GE(plain.failed, 3 + 28);
    EXPECT_EQ(scalar(emptyTarget, "SELECT COUNT(*) FROM EMPLOYEE_PROJECT"), 0);

    Incidents imported;
    ImportResult result = importFile(employee.target(), file, path("error.log"), imported, true);
    EXPECT_TRUE(result.committed);
    // One statement per row of every table, counted in the source rather than written down:
    // the example's data may change with Firebird's release.
    int64_t sourceRows = 0;
    for (const std::string &table : test::EmployeeDatabase::tableNames())
        sourceRows += scalar(employee.source(), "SELECT COUNT(*) FROM " + table);
    // A statement counts once however often it is run; counting the retries would push this above
    // the number of source rows.
    EXPECT_EQ(result.statements, sourceRows);
    EXPECT_EQ(result.failed, 3);
    // Foreign key failures that a later run cures must not be reported. What remains are the
    // refusals that no order can help.
    ASSERT_EQ(imported.problems.size(), 3u);
    for (const std::string &problem : imported.problems)
        EXPECT_NE(problem.find("CHECK"), std::string::npos) << problem;
    // The error log takes the statements that failed for good, here the same three sales.
    EXPECT_EQ(countOf(readFile(path("error.log")), "INSERT INTO SALES("), 3);
    EXPECT_EQ(scalar(employee.target(), "SELECT COUNT(*) FROM EMPLOYEE_PROJECT"),
              scalar(employee.source(), "SELECT COUNT(*) FROM EMPLOYEE_PROJECT"));
    EXPECT_EQ(scalar(employee.target(), "SELECT COUNT(*) FROM SALES"),
              scalar(employee.source(), "SELECT COUNT(*) FROM SALES") - 3);
}

TEST_F(Employee, RetriedStatementLeavesNothingOfItsFailedRuns)
{
    // The first statement fails on its new department until the second has
    // run; its raise fires SAVE_SALARY_CHANGE, whose history row must appear
    // once, from the run that succeeds.
    const std::string file = path("retry.vmd");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the import opens it.
    std::ofstream(file, std::ios::binary)
        << "UPDATE EMPLOYEE SET SALARY='105901',DEPT_NO='999' WHERE EMP_NO='2';\r\n"
           "UPDATE EMPLOYEE SET SALARY='97501',DEPT_NO='998' WHERE EMP_NO='4';\r\n"
           "INSERT INTO DEPARTMENT(DEPT_NO,DEPARTMENT,HEAD_DEPT) VALUES ('999','Nuevo','000');\r\n";
    int64_t history = scalar(employee.source(), "SELECT COUNT(*) FROM SALARY_HISTORY");
    Incidents imported;
    ImportResult result = importFile(employee.source(), file, path("error.log"), imported, true);
    // Statement 1 fails, 2 fails, 3 creates department 999; on the retry 1 succeeds and 2 fails
    // again, as nothing creates 998. One failure is left, not two or three.
    EXPECT_EQ(result.failed, 1);
    ASSERT_EQ(imported.problems.size(), 1u);
    // The message carries 1 for the file's second statement. The accented letter is the single
    // byte ED, not UTF-8, so the search must use that byte.
    EXPECT_NE(imported.problems[0].find("Error en l\xEDnea (1): violation of FOREIGN KEY"),
              std::string::npos)
        << imported.problems[0];
    // Employee 4's raise never succeeds and employee 2's does so once. A history row surviving
    // from a failed run would make this more than one.
    EXPECT_EQ(scalar(employee.source(), "SELECT COUNT(*) FROM SALARY_HISTORY"), history + 1);
    // The newest history row must belong to employee 2, which ties the added row to the statement
    // that succeeded.
    EXPECT_EQ(scalar(employee.source(),
                     "SELECT COUNT(*) FROM SALARY_HISTORY WHERE EMP_NO = 2 AND CHANGE_DATE = "
                     "(SELECT MAX(CHANGE_DATE) FROM SALARY_HISTORY)"),
              1);
    EXPECT_EQ(scalar(employee.source(), "SELECT COUNT(*) FROM EMPLOYEE WHERE DEPT_NO = '999'"), 1);
    std::string log = readFile(path("error.log"));
    EXPECT_NE(log.find("WHERE EMP_NO='4';"), std::string::npos) << log;
}

TEST(StatementSinks, DiscardingATableDropsOnlyItsStatements)
{
    test::TempDir dir;
    // One sequence drives all three sinks through their common interface. Discarding reaches back
    // to the latest beginTable: b and c go, a from the table before stays, and d shows the sink
    // still accepts a table afterwards.
    auto fill = [](StatementSink &sink) {
        sink.beginTable();
        sink.add("a;");
        sink.beginTable();
        sink.add("b;");
        sink.add("c;");
        sink.discardTable();
        sink.beginTable();
        sink.add("d;");
    };
    StatementList list;
    StatementListSink listSink(list);
    fill(listSink);
    EXPECT_EQ(list, (StatementList{"a;", "d;"}));

    DataFileWriter writer(dir.file("w.vmd").string());
    fill(writer);
    // The file is compared only after the commit. The count of 2 leaves out the discarded
    // statements.
    writer.commit();
    EXPECT_EQ(readFile(dir.file("w.vmd").string()), "a;\r\nd;\r\n");
    EXPECT_EQ(writer.count(), 2);

    SpoolFile spool;
    fill(spool);
    // Plain saveAs writes the bare statements; the expected bytes hold no marks after them.
    spool.saveAs(dir.file("s.vmd").string());
    EXPECT_EQ(readFile(dir.file("s.vmd").string()), "a;\r\nd;\r\n");
    EXPECT_EQ(spool.count(), 2);
}
