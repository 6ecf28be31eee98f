/*
 * Exercises the template model in memory, with no database or file behind it. The tests build
 * masters, slaves and filter fields by hand, move them into their owner and then ask the owner for
 * lookups, copies and counts. Owners hold their children through unique_ptr while links back to
 * the parent are raw pointers, so several checks are about which links a copy keeps and which it
 * drops.
 */
#include "model/ExportTemplate.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

std::unique_ptr<TTableField> field(const std::string &name, bool key = false, uint8_t type = 3)
{
    auto f = std::make_unique<TTableField>();
    f->Name = name;
    f->PrimaryKey = key;
    f->Type = type;
    return f;
}

// Every value starts at -1, which the code under test does not set here, so a call that never came
// shows up as -1.
class RecordingBar : public ProgressBar
{
public:
    void setStep(int s) override { step = s; }
    void setPosition(int p) override { position = p; }
    void setMaximum(int m) override { maximum = m; }
    void stepIt() override { position += step; }
    int step = -1, position = -1, maximum = -1;
};

} // namespace

TEST(Model, LooksUpByExactName)
{
    TExportTemplate tpl;
    auto master = std::make_unique<TExpMasterTable>();
    master->TableName = "CLIENTES";
    auto slave = std::make_unique<TExpSlaveTable>();
    slave->TableName = "VENTAS";
    master->SlaveTables.push_back(std::move(slave));
    auto filterField = std::make_unique<TFilterField>();
    filterField->Field->Name = "CODIGO";
    master->Filter->FilterFields.push_back(std::move(filterField));
    tpl.MasterTables.push_back(std::move(master));

    EXPECT_EQ(tpl.IndexOfMaster("CLIENTES"), 0);
    EXPECT_EQ(tpl.IndexOfMaster("clientes"), -1);
    EXPECT_EQ(tpl.MasterTables[0]->IndexOfSlave("VENTAS"), 0);
    EXPECT_EQ(tpl.MasterTables[0]->IndexOfSlave("ventas"), -1);
    EXPECT_EQ(tpl.MasterTables[0]->Filter->IndexOfField("CODIGO"), 0);
    EXPECT_EQ(tpl.MasterTables[0]->Filter->IndexOfField("codigo"), -1);
    EXPECT_EQ(tpl.MasterTables[0]->Filter->Master, tpl.MasterTables[0].get());

    EXPECT_EQ(tpl.SelectedCount(), 0);
    tpl.MasterTables[0]->Selected = true;
    EXPECT_EQ(tpl.SelectedCount(), 1);
    tpl.Modified = true;
    tpl.Name = "kept";
    // Reset empties the masters and clears Modified, but the name stays.
    tpl.Reset();
    EXPECT_TRUE(tpl.MasterTables.empty());
    EXPECT_FALSE(tpl.Modified);
    EXPECT_EQ(tpl.Name, "kept");
}

TEST(Model, AssignFromCopiesFieldsWithoutLinks)
{
    TExpTable source;
    source.TableName = "T";
    source.Fields.push_back(field("A", true));
    source.Fields.push_back(field("B"));
    // The source field gets a link so that the null link in the copy proves the link was dropped,
    // not merely unset from the start.
    source.Fields[0]->Table = &source;

    TExpMasterTable copy;
    // The old field must go: two fields are expected afterwards, not three.
    copy.Fields.push_back(field("OLD"));
    copy.SelectSQL = "kept";
    copy.AssignFrom(source);
    ASSERT_EQ(copy.Fields.size(), 2u);
    EXPECT_EQ(copy.TableName, "T");
    EXPECT_EQ(copy.Fields[0]->Name, "A");
    EXPECT_TRUE(copy.Fields[0]->PrimaryKey);
    EXPECT_EQ(copy.Fields[0]->Table, nullptr);
    EXPECT_EQ(copy.SelectSQL, "kept");
    EXPECT_EQ(copy.PrimaryKeyNames(), std::vector<std::string>{"A"});

    TExpTable none;
    EXPECT_TRUE(none.PrimaryKeyNames().empty());
}

TEST(Model, RowProgressOnlyWithABar)
{
    TExpTable table;
    table.StartRowProgress(10); // no bar: nothing happens
    RecordingBar bar;
    table.RowProgress = &bar;
    table.StartRowProgress(10);
    EXPECT_EQ(bar.step, 1);
    EXPECT_EQ(bar.position, 0);
    EXPECT_EQ(bar.maximum, 10);
}

TEST(Model, FilterFieldCopiesItsContent)
{
    TExpFilter filter;
    TFilterField source;
    source.Alias = "Código";
    source.Min = Value::integer(1);
    source.Max = Value::integer(500);
    source.Field->Name = "CODIGO";
    source.Filter = &filter;
    TFilterField copy;
    copy.AssignFrom(source);
    EXPECT_EQ(copy.Field->Name, "CODIGO");
    // The inner field is copied by content into the copy's own object, whereas the Filter link
    // below is the same pointer in both.
    EXPECT_NE(copy.Field.get(), source.Field.get());
    EXPECT_EQ(copy.Min, Value::integer(1));
    EXPECT_EQ(copy.Filter, &filter);
    // Integer bounds are quoted like text in the condition.
    EXPECT_EQ(copy.ConditionText(), "CODIGO BETWEEN '1' AND '500'");
}
