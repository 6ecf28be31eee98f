/*
 * Checks the condition text a filter makes from its fields, and the trip of those fields through
 * the lines of a template file; no database is involved. Each field gives its name with BETWEEN
 * and two quoted bounds, whatever kind of value they hold, and several fields are joined with AND.
 * BuildWhere puts WHERE in front, or gives nothing when the filter has no fields. In the file
 * bounds are plain text, so they come back as texts and not as the kind they were.
 */
#include "model/ExpMasterTable.h"
#include "model/TemplateFile.h"

#include "db/DateTime.h"
#include "db/FieldType.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

double date(int year, unsigned month, unsigned day)
{
    return encodeDateTime(DateTimeParts{year, month, day});
}

// The filter owns the field and the field points back to it. The returned reference outlives later
// additions, because the vector holds pointers and not the fields themselves.
TFilterField &addField(TExpFilter &filter, const std::string &name, Value min, Value max)
{
    auto field = std::make_unique<TFilterField>();
    field->Field->Name = name;
    field->Min = std::move(min);
    field->Max = std::move(max);
    field->Filter = &filter;
    filter.FilterFields.push_back(std::move(field));
    return *filter.FilterFields.back();
}

} // namespace

TEST(FilterCondition, OneFieldPerKindOfBound)
{
    struct Case
    {
        const char *what;
        Value min, max;
        std::string condition;
    };
    // 12/30/1899 is day zero, so only the fraction of the day is left: 18:45:05 is 67505 of 86400
    // seconds, about 0.7813. With no field type set, such a value is written as a time without a
    // date.
    const double timeOnly = encodeDateTime(DateTimeParts{1899, 12, 30, 18, 45, 5});
    // In the quotes case the upper bound is two quotes: doubled they are four, and the enclosing
    // pair makes six. Texts are not interpreted, so '1,5' and '31/12/2023' keep the form they had
    // in the file.
    const Case cases[] = {
        {"unset bounds", Value(), Value(), "F BETWEEN '' AND ''"},
        {"empty texts read from a file", Value::text(""), Value::text(""), "F BETWEEN '' AND ''"},
        {"quotes doubled", Value::text("O'Brien"), Value::text("''"),
         "F BETWEEN 'O''Brien' AND ''''''"},
        {"Booleans", Value::boolean(false), Value::boolean(true), "F BETWEEN 'False' AND 'True'"},
        {"dates", Value::dateTime(date(2023, 1, 31)), Value::dateTime(date(2023, 12, 31)),
         "F BETWEEN '01/31/2023' AND '12/31/2023'"},
        {"times", Value::dateTime(timeOnly), Value::dateTime(timeOnly),
         "F BETWEEN '18:45:05.000' AND '18:45:05.000'"},
        {"integers", Value::integer(-5), Value::integer(500), "F BETWEEN '-5' AND '500'"},
        {"texts of a file", Value::text("1,5"), Value::text("31/12/2023"),
         "F BETWEEN '1,5' AND '31/12/2023'"},
    };
    for (const Case &c : cases) {
        TExpFilter filter;
        addField(filter, "F", c.min, c.max);
        EXPECT_EQ(filter.ConditionText(), c.condition) << c.what;
    }
}

TEST(FilterCondition, ADateTimeBoundTakesTheFormOfItsFieldType)
{
    struct Case
    {
        uint8_t type;
        DateTimeParts min, max;
        std::string condition;
    };
    // The value alone can't tell a time from a timestamp on day zero, nor midnight from a date, so
    // the field's type decides. Day zero at 12:00 keeps its date as ftDateTime, and 0 is
    // '12/30/1899' as ftDate but '00:00:00.000' as ftTime. The last part is the fourth decimal:
    // 999 and 9 give .9999.
    const Case cases[] = {
        {ftDateTime,
         {1899, 12, 30, 12},
         {1899, 12, 30, 18, 30},
         "F BETWEEN '12/30/1899 12:00:00.000' AND '12/30/1899 18:30:00.000'"},
        {ftDateTime,
         {1899, 12, 29, 12},
         {1, 1, 1, 0, 0, 0, 0, 1},
         "F BETWEEN '12/29/1899 12:00:00.000' AND '01/01/0001 00:00:00.0001'"},
        {ftDate, {1899, 12, 30}, {1899, 12, 29}, "F BETWEEN '12/30/1899' AND '12/29/1899'"},
        {ftTime,
         {1899, 12, 30},
         {1899, 12, 30, 23, 59, 59, 999, 9},
         "F BETWEEN '00:00:00.000' AND '23:59:59.9999'"},
    };
    for (const Case &c : cases) {
        TExpFilter filter;
        TFilterField &field = addField(filter, "F", Value::dateTime(encodeDateTime(c.min)),
                                       Value::dateTime(encodeDateTime(c.max)));
        field.Field->Type = c.type;
        EXPECT_EQ(filter.ConditionText(), c.condition) << int(c.type);
    }
}

TEST(FilterCondition, FieldsAreJoinedWithAnd)
{
    TExpMasterTable master;
    EXPECT_EQ(master.Filter->ConditionText(), "");
    EXPECT_EQ(master.BuildWhere(), "");

    addField(*master.Filter, "CODIGO", Value::integer(1), Value::integer(500));
    addField(*master.Filter, "FECHA", Value::dateTime(date(2023, 1, 31)),
             Value::dateTime(date(2023, 12, 31)));
    EXPECT_EQ(master.Filter->ConditionText(), "CODIGO BETWEEN '1' AND '500' AND FECHA BETWEEN "
                                              "'01/31/2023' AND '12/31/2023'");
    EXPECT_EQ(master.BuildWhere(), "WHERE " + master.Filter->ConditionText());
}

TEST(FilterCondition, IndexOfFieldIsExact)
{
    TExpFilter filter;
    addField(filter, "CODIGO", Value(), Value());
    addField(filter, "NOMBRE", Value(), Value());
    EXPECT_EQ(filter.IndexOfField("NOMBRE"), 1);
    // The match depends on upper and lower case, and -1 means no such field.
    EXPECT_EQ(filter.IndexOfField("codigo"), -1);
}

TEST(FilterCondition, UnsetBoundsGoToTheFileEmptyAndComeBackAsEmptyTexts)
{
    TExpMasterTable master;
    TFilterField &field = addField(*master.Filter, "CODIGO", Value(), Value::boolean(true));
    field.Field->Type = 5;
    field.Alias = "Activo";

    // Lines before and after the section show that reading removes the section and nothing else.
    Lines block = {"TableName=T"};
    Lines written = master.Filter->BuildLines(0);
    EXPECT_EQ(written, (Lines{"[Field_0]", "Name=CODIGO", "Type=5", "PrimaryKey=0", "Alias=Activo",
                              "Min=", "Max=True"}));
    // BuildLines gives only the fields; the marks around them are added here, and ReadFromLines
    // needs both.
    block.push_back("[Filter]");
    block.insert(block.end(), written.begin(), written.end());
    block.push_back("[EndFilter]");
    block.push_back("Alias=M");

    TExpFilter back;
    back.ReadFromLines(block);
    EXPECT_EQ(block, (Lines{"TableName=T", "Alias=M"})); // the section is cut out
    ASSERT_EQ(back.FilterFields.size(), 1u);
    const TFilterField &read = *back.FilterFields[0];
    // An unset bound is written as "Min=" and read as an empty text. The two are different values,
    // but both give '' in the condition.
    EXPECT_EQ(read.Min, Value::text(""));
    EXPECT_NE(read.Min, Value());
    EXPECT_EQ(read.Max, Value::text("True"));
    EXPECT_EQ(read.Alias, "Activo");
    EXPECT_EQ(read.Field->Type, 5);
    // The fields read must point to the filter that read them, not to the one that wrote them.
    EXPECT_EQ(read.Filter, &back);
    EXPECT_EQ(back.ConditionText(), "CODIGO BETWEEN '' AND 'True'");
}

TEST(FilterCondition, ABlockWithoutFilterSectionReadsNoFields)
{
    TExpFilter filter;
    // [EndFilter] is absent, so this counts as no section at all: nothing is read and the four
    // lines stay.
    Lines block{"TableName=T", "[Filter]", "[Field_0]", "Name=X"};
    filter.ReadFromLines(block);
    EXPECT_TRUE(filter.FilterFields.empty());
    EXPECT_EQ(block.size(), 4u);
}
