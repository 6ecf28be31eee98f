/*
 * Checks writing a template to its text form, saving it and loading it back. One example template
 * is built in memory and also spelled out as the exact bytes expected, and most tests compare one
 * with the other or change a single value first. The functions that build text take the time of
 * writing as an argument, so their output can be compared in full, whereas Save uses the clock and
 * its modification date is checked apart. Files go to a temporary folder that belongs to the test.
 * Failed saves and loads must leave the template's state, and a file saved earlier, as they were.
 */
#include "model/TemplateFile.h"
#include "model/ExportTemplate.h"
#include "support/TempDatabase.h"

#include "db/DateTime.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace dravel;

namespace {

// Leaves the milliseconds at their default, which suits the whole seconds that the file format
// keeps.
double at(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second)
{
    return encodeDateTime(DateTimeParts{year, month, day, hour, minute, second});
}

std::unique_ptr<TTableField> field(const std::string &name, uint8_t type, bool key)
{
    auto f = std::make_unique<TTableField>();
    f->Name = name;
    f->Type = type;
    f->PrimaryKey = key;
    return f;
}

// The template of the example file: one master with two fields, a filter
// field with integer bounds and a slave with one field.
void buildExample(TExportTemplate &tpl)
{
    tpl.Name = "Clientes con direcciones";
    tpl.Author = "Oficina";
    // No modification date is set here: the one in the file comes from the time of writing.
    tpl.CreationDate = at(2023, 5, 3, 10, 15, 0);
    auto master = std::make_unique<TExpMasterTable>();
    master->TableName = "CLIENTES";
    master->Alias = "Clientes";
    master->Fields.push_back(field("CODIGO", 3, true));
    master->Fields.push_back(field("NOMBRE", 1, false));
    auto filterField = std::make_unique<TFilterField>();
    // Has to come after the fields are added. It takes over name, type and key flag from CODIGO,
    // which is why the filter block in the file repeats the same three values.
    filterField->Field->AssignFrom(*master->Fields[0]);
    filterField->Alias = "C\xF3"
                         "digo";
    filterField->Min = Value::integer(1);
    filterField->Max = Value::integer(500);
    // Adding to the list does not set this link. The filter lives in its own allocation, so the
    // pointer stays good when the master is moved into the template below.
    filterField->Filter = master->Filter.get();
    master->Filter->FilterFields.push_back(std::move(filterField));
    auto slave = std::make_unique<TExpSlaveTable>();
    slave->TableName = "DIRECCIONES";
    slave->Fields.push_back(field("CODIGO", 3, true));
    master->SlaveTables.push_back(std::move(slave));
    tpl.MasterTables.push_back(std::move(master));
}

// The whole file, 37 lines. A master's lines have one tab and a slave's have two, and a slave has
// neither an alias nor a filter. Filter fields take the three lines of an ordinary field and add
// Alias, Min and Max. The bytes are compared exactly, so any change of order or indentation in the
// writer shows up here.
const std::string exampleFile = "[Import/Export Template ::Velmor::]\r\n"
                                "Name=Clientes con direcciones\r\n"
                                "Author=Oficina\r\n"
                                "CreationDate=03/05/2023 10:15:00\r\n"
                                "ModificationDate=04/05/2023 09:00:12\r\n"
                                "[MasterTables]\r\n"
                                "\tTableName=CLIENTES\r\n"
                                "\tAlias=Clientes\r\n"
                                "\t[Fields]\r\n"
                                "\t[Field_0]\r\n"
                                "\tName=CODIGO\r\n"
                                "\tType=3\r\n"
                                "\tPrimaryKey=1\r\n"
                                "\t[Field_1]\r\n"
                                "\tName=NOMBRE\r\n"
                                "\tType=1\r\n"
                                "\tPrimaryKey=0\r\n"
                                "\t[Filter]\r\n"
                                "\t[Field_0]\r\n"
                                "\tName=CODIGO\r\n"
                                "\tType=3\r\n"
                                "\tPrimaryKey=1\r\n"
                                "\tAlias=C\xF3"
                                "digo\r\n"
                                "\tMin=1\r\n"
                                "\tMax=500\r\n"
                                "\t[EndFilter]\r\n"
                                "\t[SlaveTables]\r\n"
                                "\t\tTableName=DIRECCIONES\r\n"
                                "\t\t[Fields]\r\n"
                                "\t\t[Field_0]\r\n"
                                "\t\tName=CODIGO\r\n"
                                "\t\tType=3\r\n"
                                "\t\tPrimaryKey=1\r\n"
                                "\t\tEndSlaveTable=DIRECCIONES\r\n"
                                "\t[EndSlaveTables]\r\n"
                                "\tEndMasterTable=CLIENTES\r\n"
                                "[EndMasterTables]\r\n";

// Binary mode, so that CR LF arrives as the two bytes that were written on every platform.
std::string readBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::filesystem::path &path, const std::string &bytes)
{
    // The stream is a temporary, so it is flushed and closed by the end of this statement and the
    // file can be read at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Removes the one line that depends on the clock, so that the rest of a saved file can be compared
// with the example.
std::vector<std::string> withoutModificationDate(const std::vector<std::string> &lines)
{
    std::vector<std::string> kept;
    for (const std::string &line : lines)
        if (!line.starts_with("ModificationDate="))
            kept.push_back(line);
    return kept;
}

} // namespace

TEST(TemplateFile, WritesTheExampleByteForByte)
{
    TExportTemplate tpl;
    buildExample(tpl);
    EXPECT_EQ(templateFileText(tpl, at(2023, 5, 4, 9, 0, 12)), exampleFile);
}

TEST(TemplateFile, WritingChangesNothingInMemory)
{
    TExportTemplate tpl;
    tpl.Modified = true;
    (void)tpl.BuildLines(0);
    // The lines just built carry the current time in place of the zero date, but that substitute
    // must not find its way back into the template.
    EXPECT_EQ(tpl.CreationDate, 0);
    EXPECT_EQ(tpl.ModificationDate, 0);
    EXPECT_TRUE(tpl.Modified);
}

TEST(TemplateFile, SaveWritesTheExampleWithTheCurrentModificationDate)
{
    test::TempDir dir;
    TExportTemplate tpl;
    buildExample(tpl);
    tpl.FileName = dir.file("example.vmt").string();
    tpl.Modified = true;
    // Dates are numbers of days, so the 1.0 / 86400 subtracted further down is one second. It
    // allows for the fraction of a second that the file does not keep.
    double before = currentDateTime();
    tpl.Save();
    EXPECT_FALSE(tpl.Modified);

    std::string bytes = readBytes(tpl.FileName);
    Lines lines = splitLines(bytes);
    EXPECT_EQ(withoutModificationDate(lines), withoutModificationDate(splitLines(exampleFile)));
    // Splitting into lines hides the line ends, so the end of the file is checked on the raw
    // bytes.
    EXPECT_TRUE(bytes.ends_with("[EndMasterTables]\r\n"));

    TExportTemplate back;
    back.FileName = tpl.FileName;
    back.Load();
    // Whole seconds: the reloaded date lies within the second of writing.
    EXPECT_GE(back.ModificationDate, before - 1.0 / 86400);
    EXPECT_LE(back.ModificationDate, currentDateTime());
}

TEST(TemplateFile, ReadsBackTheSavedTemplate)
{
    test::TempDir dir;
    TExportTemplate tpl;
    buildExample(tpl);
    // Both values get a blank at the end, since the name is a top-level line and the alias a
    // nested one, and they are read back differently.
    tpl.Name = "Con blanco al final ";
    tpl.MasterTables[0]->Alias = "Clientes ";
    tpl.FileName = dir.file("t.vmt").string();
    tpl.Save();

    TExportTemplate back;
    back.FileName = tpl.FileName;
    db::Connection connection; // never opened: the query is only lent out
    db::Transaction transaction(connection);
    db::Query queryObject(transaction);
    db::Query *query = &queryObject;
    // Lent before loading, because the masters and slaves take the pointer over as they are
    // created.
    back.Database->Query = query;
    back.Modified = true;
    EXPECT_EQ(back.Load(), 37);
    EXPECT_FALSE(back.Modified);
    EXPECT_EQ(back.Name, "Con blanco al final "); // level 0 is not trimmed
    EXPECT_EQ(back.Author, "Oficina");
    // Equal to the last bit, because the original date has no fraction of a second to lose.
    EXPECT_EQ(back.CreationDate, tpl.CreationDate);

    ASSERT_EQ(back.MasterTables.size(), 1u);
    const TExpMasterTable &master = *back.MasterTables[0];
    EXPECT_EQ(master.TableName, "CLIENTES");
    EXPECT_EQ(master.Alias, "Clientes"); // nested lines are trimmed
    // The links to template, query and parent are not in the file; loading has to set them anew,
    // down to the table of each field.
    EXPECT_EQ(master.Template, &back);
    EXPECT_EQ(master.Query, query);
    ASSERT_EQ(master.Fields.size(), 2u);
    EXPECT_EQ(master.Fields[1]->Name, "NOMBRE");
    EXPECT_EQ(master.Fields[1]->Type, 1);
    EXPECT_FALSE(master.Fields[1]->PrimaryKey);
    EXPECT_TRUE(master.Fields[0]->PrimaryKey);
    EXPECT_EQ(master.Fields[0]->Table, &master);

    ASSERT_EQ(master.Filter->FilterFields.size(), 1u);
    const TFilterField &filterField = *master.Filter->FilterFields[0];
    EXPECT_EQ(filterField.Alias, "C\xF3"
                                 "digo");
    EXPECT_EQ(filterField.Min, Value::text("1")); // bounds come back as text
    EXPECT_EQ(filterField.Max, Value::text("500"));
    EXPECT_EQ(filterField.Field->Name, "CODIGO");
    EXPECT_EQ(filterField.Field->Type, 3);
    EXPECT_TRUE(filterField.Field->PrimaryKey);
    EXPECT_EQ(filterField.Filter, master.Filter.get());

    ASSERT_EQ(master.SlaveTables.size(), 1u);
    const TExpSlaveTable &slave = *master.SlaveTables[0];
    EXPECT_EQ(slave.TableName, "DIRECCIONES");
    EXPECT_EQ(slave.Master, &master);
    EXPECT_EQ(slave.Query, query);
    ASSERT_EQ(slave.Fields.size(), 1u);
    EXPECT_EQ(slave.Fields[0]->Name, "CODIGO");
    EXPECT_EQ(slave.Fields[0]->Table, &slave);
}

TEST(TemplateFile, ZeroCreationDateIsWrittenAsTheTimeOfWriting)
{
    TExportTemplate tpl;
    // A leap day, just before midnight, so that a slip in the calendar or a rounding up would
    // change the text.
    double now = at(2024, 2, 29, 23, 59, 58);
    Lines lines = buildTemplateLines(tpl, 0, now);
    Lines expected{"[Import/Export Template ::Velmor::]",
                   "Name=",
                   "Author=",
                   "CreationDate=29/02/2024 23:59:58",
                   "ModificationDate=29/02/2024 23:59:58",
                   "[MasterTables]",
                   "[EndMasterTables]"};
    EXPECT_EQ(lines, expected);

    TExportTemplate back;
    // Seven lines, and an empty master section is a valid template.
    EXPECT_EQ(readTemplateText(back, joinLines(lines)), 7);
    EXPECT_TRUE(back.MasterTables.empty());
    EXPECT_EQ(back.CreationDate, now);
}

TEST(TemplateFile, DatesAreTruncatedToWholeSeconds)
{
    TExportTemplate tpl;
    // With 999 milliseconds, rounding would give 03:04:06. That is also the time of writing passed
    // below, so neither rounding nor a mix-up of the two dates could pass unnoticed.
    tpl.CreationDate = encodeDateTime(DateTimeParts{2023, 1, 2, 3, 4, 5, 999});
    Lines lines = buildTemplateLines(tpl, 0, at(2023, 1, 2, 3, 4, 6));
    EXPECT_EQ(lines[3], "CreationDate=02/01/2023 03:04:05");
}

TEST(TemplateFile, BoundsAreWrittenInTheirTextForms)
{
    struct Case
    {
        Value bound;
        std::string text;
    };
    // Decimals use a comma and dates put the day first. A date and time at midnight is written
    // without its time, so the two forms cannot be told apart from a plain date afterwards.
    const Case cases[] = {
        {Value(), ""},
        {Value::text("O'Brien"), "O'Brien"},
        {Value::integer(-42), "-42"},
        {Value::boolean(true), "True"},
        {Value::boolean(false), "False"},
        {Value::real(0.1), "0,1"},
        {Value::real(2.5e-7), "2,5e-07"},
        {Value::dateTime(at(2023, 12, 31, 0, 0, 0)), "31/12/2023"},
        {Value::dateTime(at(2023, 12, 31, 18, 45, 0)), "31/12/2023 18:45:00"},
    };
    for (const Case &c : cases) {
        TExpFilter filter;
        auto filterField = std::make_unique<TFilterField>();
        filterField->Field->Name = "F";
        filterField->Min = c.bound;
        filter.FilterFields.push_back(std::move(filterField));
        Lines lines = filter.BuildLines(1);
        // The filter's own lines leave out the [Filter] and [EndFilter] heads, which the master
        // adds. One field gives its head, Name, Type, PrimaryKey, Alias, Min and Max, so Min is at
        // index 5 and Max at 6.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[5], "\tMin=" + c.text);
        EXPECT_EQ(lines[6], "\tMax=");
    }
}

// The heads of empty sections are written too, and the level passed in sets the tabs: 2 here,
// where a master in a file has 1.
TEST(TemplateFile, EmptyTemplateSectionsAreWrittenForEveryMaster)
{
    auto master = std::make_unique<TExpMasterTable>();
    master->TableName = "T";
    Lines expected{"\t\tTableName=T",      "\t\tAlias=",          "\t\t[Fields]",
                   "\t\t[Filter]",         "\t\t[EndFilter]",     "\t\t[SlaveTables]",
                   "\t\t[EndSlaveTables]", "\t\tEndMasterTable=T"};
    EXPECT_EQ(master->BuildLines(2), expected);
}

TEST(TemplateFile, ALineBreakInAValueFailsTheSaveAndKeepsTheOldFile)
{
    test::TempDir dir;
    TExportTemplate tpl;
    buildExample(tpl);
    tpl.FileName = dir.file("t.vmt").string();
    tpl.Save();
    std::string before = readBytes(tpl.FileName);

    // A memo bound with a line break would end its line early and could
    // even close the filter section.
    tpl.MasterTables[0]->Filter->FilterFields[0]->Min = Value::text("a\r\n[EndFilter]");
    tpl.Modified = true;
    // The value must be refused before the old file is touched, which is why the bytes are
    // compared afterwards and not just the error.
    EXPECT_THROW(tpl.Save(), Error);
    EXPECT_TRUE(tpl.Modified);
    EXPECT_EQ(readBytes(tpl.FileName), before);
}

TEST(TemplateFile, AFailedSaveLeavesModifiedAndTheFolderAlone)
{
    test::TempDir dir;
    TExportTemplate tpl;
    // The folder named missing does not exist, so the file cannot be created. Modified must stay
    // set, or the unsaved changes would pass for saved.
    tpl.FileName = (dir.path() / "missing" / "t.vmt").string();
    tpl.Modified = true;
    EXPECT_THROW(tpl.Save(), Error);
    EXPECT_TRUE(tpl.Modified);
}

// Load adds to the masters already there, so a caller who wants to replace them has to call Reset
// first. Reset keeps FileName, which is why the last Load still finds the file.
TEST(TemplateFile, LoadingTwiceWithoutResetAppendsTheMastersAgain)
{
    test::TempDir dir;
    writeBytes(dir.file("t.vmt"), exampleFile);
    TExportTemplate tpl;
    tpl.FileName = dir.file("t.vmt").string();
    tpl.Load();
    tpl.Load();
    ASSERT_EQ(tpl.MasterTables.size(), 2u);
    EXPECT_EQ(tpl.MasterTables[1]->TableName, "CLIENTES");
    tpl.Reset();
    tpl.Load();
    EXPECT_EQ(tpl.MasterTables.size(), 1u);
}

TEST(TemplateFile, AFileThatCannotBeOpenedLeavesTheTemplateUnchanged)
{
    test::TempDir dir;
    // A path with no file and a path that is a folder must both end in an error, before any member
    // of the template changes.
    for (const std::filesystem::path &path : {dir.file("missing.vmt"), dir.path()}) {
        TExportTemplate tpl;
        tpl.Name = "Antes";
        tpl.Modified = true;
        tpl.FileName = path.string();
        EXPECT_THROW(tpl.Load(), Error) << path;
        EXPECT_EQ(tpl.Name, "Antes");
        EXPECT_TRUE(tpl.Modified);
    }
}
