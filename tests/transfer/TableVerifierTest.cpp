#include "support/TempDatabase.h"

#include "db/Query.h"
#include "db/Transaction.h"
#include "model/ExportTemplate.h"
#include "transfer/TableVerifier.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

const std::initializer_list<std::string> schema = {
    "CREATE TABLE P (A INTEGER NOT NULL, B VARCHAR(5) NOT NULL, V VARCHAR(10), T BLOB SUB_TYPE "
    "TEXT, W COMPUTED BY (V || '!'), PRIMARY KEY (A, B))",
    "CREATE TABLE L (A INTEGER, V VARCHAR(10))",
};

void addField(TExpTable &table, const char *name, uint8_t type, bool key = false)
{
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
    filter->Min = Value::integer(1);
    filter->Max = Value::integer(50);
    filter->Filter = master->Filter.get();
    master->Filter->FilterFields.push_back(std::move(filter));
    auto slave = std::make_unique<TExpSlaveTable>();
    slave->TableName = "L";
    slave->Query = &qa;
    slave->Master = master.get();
    addField(*slave, "A", 3);
    addField(*slave, "V", 24);
    master->SlaveTables.push_back(std::move(slave));
    tpl.MasterTables.push_back(std::move(master));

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
    EXPECT_EQ(result[1].rowsB, 2);
    EXPECT_EQ(result[1].differences, (std::vector<std::string>{"falta en B: A='1' AND V='a'"}));

    // Equal with itself; a table B lacks is a problem, not an exception.
    for (const TableComparison &t : compareTemplate(tpl, qa, qa))
        EXPECT_TRUE(t.equal()) << t.table;
    tpl.MasterTables[0]->SlaveTables[0]->TableName = "NONE";
    result = compareTemplate(tpl, qa, qb);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NE(result[1].problem.find("NONE"), std::string::npos) << result[1].problem;
}
