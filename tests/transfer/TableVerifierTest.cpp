/*
 * Checks the comparison of tables held in two databases, A and B, each read through its own query.
 * compareTemplate covers a master with its filter and its slave tables, while compareTable takes a
 * single table. Differences come back as Spanish texts saying that a row is missing in B, extra in
 * B, or different in a named field. The tables are described by hand with addField instead of
 * being loaded from the database.
 */
#include "support/TempDatabase.h"

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "model/ExportTemplate.h"
#include "transfer/TableVerifier.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

// P has a key of two fields and a computed column. L has no key, so it can hold the same row
// twice.
const std::initializer_list<std::string> schema = {
    "CREATE TABLE P (A INTEGER NOT NULL, B VARCHAR(5) NOT NULL, V VARCHAR(10), T BLOB SUB_TYPE "
    "TEXT, W COMPUTED BY (V || '!'), PRIMARY KEY (A, B))",
    "CREATE TABLE L (A INTEGER, V VARCHAR(10))",
};

void addField(TExpTable &table, const char *name, uint8_t type, bool key = false)
{
    // Fields keep the order of the calls, and the key fields appear in that order in the texts
    // that name a row.
    auto field = std::make_unique<TTableField>();
    field->Name = name;
    field->Type = type;
    field->PrimaryKey = key;
    table.Fields.push_back(std::move(field));
}

} // namespace

TEST(TableVerifier, NamesMissingExtraAndChangedRowsInKeyOrderWithTheMastersFilter)
{
    test::TempDatabase a(schema);
    test::TempDatabase b(schema);
    // Keys 2, 3 and 10 tell number order from text order: sorted as text, 10 would come before 2,
    // and the first difference listed would be another one.
    a.exec({"INSERT INTO P (A, B, V, T) VALUES (1, 'x', 'same', 'blob')",
            "INSERT INTO P (A, B, V, T) VALUES (2, 'x', 'only A', NULL)",
            "INSERT INTO P (A, B, V, T) VALUES (10, 'x', 'v', 'old')",
            "INSERT INTO P (A, B, V, T) VALUES (10, 'y', 'v', NULL)",
            "INSERT INTO P (A, B, V, T) VALUES (99, 'x', 'filtered', NULL)",
            "INSERT INTO L VALUES (1, 'a')", "INSERT INTO L VALUES (1, 'a')",
            "INSERT INTO L VALUES (2, NULL)"});
    b.exec({"INSERT INTO P (A, B, V, T) VALUES (1, 'x', 'same', 'blob')",
            "INSERT INTO P (A, B, V, T) VALUES (3, 'x', 'only B', NULL)",
            "INSERT INTO P (A, B, V, T) VALUES (10, 'x', 'v', 'new')",
            "INSERT INTO P (A, B, V, T) VALUES (10, 'y', 'v', NULL)",
            "INSERT INTO L VALUES (1, 'a')", "INSERT INTO L VALUES (2, NULL)"});
    db::Transaction ta(a.connection());
    db::Transaction tb(b.connection());
    db::Query qa(ta);
    db::Query qb(tb);

    TExportTemplate tpl;
    auto master = std::make_unique<TExpMasterTable>();
    master->TableName = "P";
    master->Query = &qa;
    master->Selected = true;
    addField(*master, "A", 3, true);
    addField(*master, "B", 24, true);
    addField(*master, "V", 24);
    addField(*master, "T", 39);
    addField(*master, "W", 24); // computed: never compared
    auto filter = std::make_unique<TFilterField>();
    filter->Field = std::make_unique<TTableField>();
    filter->Field->Name = "A";
    filter->Field->Type = 3;
    // The lower bound is inclusive, as row 1 is still counted. The row with A = 99 exists only in
    // A and would show up as missing in B if the filter were not applied.
    filter->Min = Value::integer(1);
    filter->Max = Value::integer(50);
    filter->Filter = master->Filter.get();
    master->Filter->FilterFields.push_back(std::move(filter));
    auto slave = std::make_unique<TExpSlaveTable>();
    slave->TableName = "L";
    slave->Query = &qa;
    // A plain pointer to the master object. Moving the unique_ptr into the template later does not
    // move the object itself, so the pointer stays valid.
    slave->Master = master.get();
    addField(*slave, "A", 3);
    addField(*slave, "V", 24);
    master->SlaveTables.push_back(std::move(slave));
    tpl.MasterTables.push_back(std::move(master));

    // The last argument limits the texts, not the count. Row 2 is missing in B, row 3 is extra and
    // row 10/x differs in its BLOB, which makes three differences, but only the first two are
    // listed.
    std::vector<TableComparison> result = compareTemplate(tpl, qa, qb, 2);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].table, "P");
    EXPECT_EQ(result[0].rowsA, 4);
    EXPECT_EQ(result[0].rowsB, 4);
    EXPECT_EQ(result[0].differenceCount, 3);
    EXPECT_EQ(result[0].differences, (std::vector<std::string>{"falta en B: A='2' AND B='x'",
                                                               "sobra en B: A='3' AND B='x'"}));
    // A table without a key is compared on all its fields but its BLOBs.
    EXPECT_EQ(result[1].rowsA, 3);
    // L holds (1, 'a') twice in A and once in B, so one copy is reported as missing: equal rows
    // are matched one for one. The row with a NULL matches its counterpart and is not reported.
    EXPECT_EQ(result[1].rowsB, 2);
    EXPECT_EQ(result[1].differences, (std::vector<std::string>{"falta en B: A='1' AND V='a'"}));

    // Equal with itself; a table B lacks is a problem, not an exception.
    for (const TableComparison &t : compareTemplate(tpl, qa, qa))
        EXPECT_TRUE(t.equal()) << t.table;
    // The renamed slave still gets its entry in the result, after the master's, with the reason in
    // problem.
    tpl.MasterTables[0]->SlaveTables[0]->TableName = "NONE";
    result = compareTemplate(tpl, qa, qb);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NE(result[1].problem.find("NONE"), std::string::npos) << result[1].problem;
}

TEST(TableVerifier, ComparesTheValuesHeldAndNamesTheFirstDifferingField)
{
    const std::initializer_list<std::string> kinds = {
        "CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, U VARCHAR(20) CHARACTER SET UTF8, "
        "W VARCHAR(20) CHARACTER SET WIN1252, O VARCHAR(8) CHARACTER SET OCTETS, "
        "N NUMERIC(18,4), D DOUBLE PRECISION, TS TIMESTAMP, T BLOB SUB_TYPE TEXT, "
        "X BLOB SUB_TYPE BINARY)"};
    // The values of every row in A; the rows for B repeat them with one change each.
    const std::string same = "'Ελλάδα', CAST(x'81' AS VARCHAR(20) CHARACTER SET WIN1252), "
                             "x'00FF', 1.0001, 0.3, '2020-01-01 00:00:00.0001', 'κ', x'00'";
    // Each row but the first differs from A's in one field only, in a way
    // that a data file could hide.
    struct Row
    {
        int id;
        const char *field;
        std::string inB;
    };
    // The changes are as small as the types allow or look alike once written out: 0.1e0 + 0.2e0
    // gives 0.30000000000000004 and not 0.3, and the timestamps are a ten-thousandth of a second
    // apart. The question marks in row 2 are split over two literals because two of them followed
    // by a quote form a trigraph.
    const Row rows[] = {
        {1, "", same},
        {2, "U",
         "'?????" "?', CAST(x'81' AS VARCHAR(20) CHARACTER SET WIN1252), x'00FF', 1.0001, "
         "0.3, '2020-01-01 00:00:00.0001', 'κ', x'00'"},
        {3, "W",
         "'Ελλάδα', CAST(x'00' AS VARCHAR(20) CHARACTER SET WIN1252), x'00FF', 1.0001, "
         "0.3, '2020-01-01 00:00:00.0001', 'κ', x'00'"},
        {4, "O",
         "'Ελλάδα', CAST(x'81' AS VARCHAR(20) CHARACTER SET WIN1252), x'00FE', 1.0001, "
         "0.3, '2020-01-01 00:00:00.0001', 'κ', x'00'"},
        {5, "N",
         "'Ελλάδα', CAST(x'81' AS VARCHAR(20) CHARACTER SET WIN1252), x'00FF', 1.0002, "
         "0.3, '2020-01-01 00:00:00.0001', 'κ', x'00'"},
        {6, "D",
         "'Ελλάδα', CAST(x'81' AS VARCHAR(20) CHARACTER SET WIN1252), x'00FF', 1.0001, "
         "0.1e0 + 0.2e0, '2020-01-01 00:00:00.0001', 'κ', x'00'"},
        {7, "TS",
         "'Ελλάδα', CAST(x'81' AS VARCHAR(20) CHARACTER SET WIN1252), x'00FF', 1.0001, "
         "0.3, '2020-01-01 00:00:00.0002', 'κ', x'00'"},
        {8, "T",
         "'Ελλάδα', CAST(x'81' AS VARCHAR(20) CHARACTER SET WIN1252), x'00FF', 1.0001, "
         "0.3, '2020-01-01 00:00:00.0001', '?', x'00'"},
        {9, "X",
         "'Ελλάδα', CAST(x'81' AS VARCHAR(20) CHARACTER SET WIN1252), x'00FF', 1.0001, "
         "0.3, '2020-01-01 00:00:00.0001', 'κ', x'01'"},
    };
    test::TempDatabase a(kinds);
    test::TempDatabase b(kinds);
    db::Connection ca;
    db::Connection cb;
    ca.setDatabaseName(a.name());
    cb.setDatabaseName(b.name());
    // Set before the first statement opens the connections, so that the literals go in unconverted
    // and the queries below read over the same connections.
    ca.setCharacterSet(db::Connection::CharacterSet::None);
    cb.setCharacterSet(db::Connection::CharacterSet::None);
    for (const Row &row : rows) {
        test::execute(ca, {"INSERT INTO K VALUES (" + std::to_string(row.id) + ", " + same + ")"});
        test::execute(cb,
                      {"INSERT INTO K VALUES (" + std::to_string(row.id) + ", " + row.inB + ")"});
    }
    db::Transaction ta(ca);
    db::Transaction tb(cb);
    db::Query qa(ta);
    db::Query qb(tb);
    TExpTable table;
    table.TableName = "K";
    table.Query = &qa;
    addField(table, "ID", 3, true);
    // All these fields get the same type code although the columns hold text, numbers, a timestamp
    // and BLOBs, so the expected result does not lean on Type matching the column.
    for (const char *name : {"U", "W", "O", "N", "D", "TS", "T", "X"})
        addField(table, name, 24);
    // The SELECT is built from the fields, so this comes after the last addField.
    table.BuildSelect();

    // The limit of 20 is above the eight differences expected, so none is cut off.
    TableComparison result = compareTable(table, qa, qb, 20);
    std::vector<std::string> expected;
    // The first row has an empty field name because it is the same in both databases, so it adds
    // no expected text.
    for (const Row &row : rows)
        if (*row.field)
            expected.push_back(std::string("distinta en ") + row.field + ": ID='" +
                               std::to_string(row.id) + "'");
    EXPECT_EQ(result.differences, expected);
    // The same query object stands for both sides here, so the comparison has to work when the two
    // are one.
    EXPECT_TRUE(compareTable(table, qa, qa).equal());
}
