/*
 * Builds the fixture the benchmarks share: a database with one generated table, a template that
 * selects that table, and a count of its rows. One column list feeds both the CREATE TABLE text
 * and the fields given to a master, so schema and template agree.
 */
#include "BenchTable.h"

#include "Process.h"

#include "db/Connection.h"
#include "db/FieldType.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "model/ExportTemplate.h"

#include <array>
#include <stdexcept>

namespace dravel::bench {

namespace {

struct Column
{
    const char *name;
    const char *sqlType;
    FieldType type;
};

// The order counts: the INSERT in fillSql names no columns, so its SELECT list fills these by
// position and must change with them.
constexpr std::array<Column, 7> columns = {{
    {"ID", "INTEGER NOT NULL PRIMARY KEY", ftInteger},
    {"NAME", "VARCHAR(40)", ftWideString},
    {"AMOUNT", "DOUBLE PRECISION", ftFloat},
    {"STAMP", "TIMESTAMP", ftDateTime},
    {"PRICE", "NUMERIC(15,2)", ftBCD},
    {"DUE", "DATE", ftDate},
    {"NOTES", "BLOB SUB_TYPE TEXT", ftWideMemo},
}};

std::string createTableSql()
{
    std::string sql = std::string("CREATE TABLE ") + benchTableName + " (";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += std::string(i ? ", " : "") + columns[i].name + " " + columns[i].sqlType;
    return sql + ")";
}

// One statement the engine runs on its own, far faster than a client loop.
// Recursion stops at 1024 levels, so the row numbers are the cross product
// of two 1000-row counters. Every seventh name and every BLOB carry a quote,
// which the data file doubles; milliseconds vary with the row.
std::string fillSql(int64_t rows)
{
    // Row 7 is "O'Brien 7" with 8.75, a stamp 7.021 seconds into 2024, DUE 2015-01-08 and a NULL
    // note; row 10 is the first with a note. A.N = 2 and B.N = 4 make row 2005.
    return "INSERT INTO " + std::string(benchTableName) +
           " WITH RECURSIVE K AS (SELECT 0 AS N FROM RDB$DATABASE UNION ALL "
           "SELECT N + 1 FROM K WHERE N < 999), "
           "R AS (SELECT A.N * 1000 + B.N + 1 AS I FROM K A CROSS JOIN K B) "
           "SELECT I, IIF(MOD(I, 7) = 0, 'O''Brien ', 'Customer ') || I, I * 1.25, "
           "DATEADD(I * 1003 MILLISECOND TO TIMESTAMP '2024-01-01 00:00:00'), "
           "I * 0.37 / 10, DATEADD(MOD(I, 3650) DAY TO DATE '2015-01-01'), "
           "IIF(MOD(I, 10) = 0, 'Note ' || I || ' for O''Neil', NULL) FROM R WHERE I <= " +
           std::to_string(rows);
}

void execute(db::Connection &connection, const std::string &sql)
{
    db::Transaction transaction(connection);
    db::Statement statement(transaction);
    statement.setSql(sql);
    statement.execute();
    transaction.commit();
}

} // namespace

void createBenchDatabase(const std::string &path, int64_t rows)
{
    // The two counters give at most 1000 * 1000 rows, so a larger request would quietly come out
    // short.
    if (rows < 0 || rows > maxBenchRows)
        throw std::runtime_error("bench rows must be 0 to " + std::to_string(maxBenchRows));
    db::Connection::createDatabase(path);
    ChildRun gfix = runChild({"gfix", "-write", "async", path});
    if (gfix.exitCode != 0)
        throw std::runtime_error("gfix -write async failed for " + path);

    db::Connection connection;
    connection.setDatabaseName(path);
    connection.open();
    // Committed on its own first: Firebird lets later statements use a new table only once its DDL
    // is committed.
    execute(connection, createTableSql());
    if (rows > 0)
        execute(connection, fillSql(rows));
    connection.close();
}

void describeBenchTable(TExpMasterTable &master)
{
    master.TableName = benchTableName;
    master.Selected = true;
    master.ClearFields();
    for (const Column &column : columns) {
        auto field = std::make_unique<TTableField>();
        field->Name = column.name;
        field->Type = column.type;
        // ID is the one ftInteger column, so the type alone finds the key; a second integer column
        // would be marked too.
        field->PrimaryKey = column.type == ftInteger;
        field->Table = &master;
        master.Fields.push_back(std::move(field));
    }
}

void writeBenchTemplate(const std::string &path)
{
    TExportTemplate tpl;
    tpl.Name = "bench";
    tpl.Author = "bench";
    tpl.FileName = path;
    auto master = std::make_unique<TExpMasterTable>();
    // The back pointers to template and master stay valid through Save(): moving the unique_ptr
    // does not move the master itself.
    master->Template = &tpl;
    describeBenchTable(*master);
    tpl.MasterTables.push_back(std::move(master));
    tpl.Save();
}

int64_t countBenchRows(const std::string &path)
{
    db::Connection connection;
    connection.setDatabaseName(path);
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql(std::string("SELECT COUNT(*) FROM ") + benchTableName);
    query.open();
    // COUNT(*) gives one row even for an empty table, so no eof check is needed.
    int64_t rows = query.value(0).integerValue();
    query.close();
    transaction.commit();
    return rows;
}

} // namespace dravel::bench
