/*
 * Feeds template files to the reader as byte strings and checks what ends up in the model, with no
 * file on disk. Most inputs sit in a table whose expected result is a one-line description of the
 * template, so a new case needs its bytes and that line. The cases fix how lenient the reader is:
 * sections that are damaged or lack an end are dropped or absorbed without an error, while a
 * missing or unreadable date is an error. The last tests call the section and field-block helpers
 * directly, as their index and trimming rules carry the rest.
 */
#include "model/ExportTemplate.h"
#include "model/TemplateFile.h"

#include "db/DateTime.h"
#include "db/Error.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

// The five lines that come before the masters. The two dates have to be there and be readable, or
// the reading fails before it gets to the part a case is about.
const std::string header = "[Import/Export Template ::Velmor::]\r\n"
                           "Name=N\r\n"
                           "Author=A\r\n"
                           "CreationDate=03/05/2023 10:15:00\r\n"
                           "ModificationDate=04/05/2023 09:00:12\r\n";

// Ends every line with CR LF, the last one too, so that results can be joined one after another.
std::string file(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// Fields separated by commas, each as name, colon and type code, with a star for a key field: A
// with type 3 as key and B with type 0 give "A:3*,B:0".
std::string fieldsText(const std::vector<std::unique_ptr<TTableField>> &fields)
{
    std::string text;
    for (const auto &f : fields)
        text += (text.empty() ? "" : ",") + f->Name + ":" + std::to_string(f->Type) +
                (f->PrimaryKey ? "*" : "");
    return text;
}

// The template in one line: name and author, then per master its name,
// alias, fields, filter fields with bounds and slaves with their fields.
std::string describe(const TExportTemplate &tpl)
{
    std::string text = tpl.Name + "|" + tpl.Author;
    for (const auto &m : tpl.MasterTables) {
        text += " M " + m->TableName + "/" + m->Alias + " [" + fieldsText(m->Fields) + "]";
        for (const auto &ff : m->Filter->FilterFields)
            text += " F " + ff->Field->Name + "/" + ff->Alias + "<" + ff->Min.textValue() + ".." +
                    ff->Max.textValue() + ">";
        for (const auto &s : m->SlaveTables)
            text += " S " + s->TableName + " [" + fieldsText(s->Fields) + "]";
    }
    return text;
}

// One input and its expected outcome: what labels the case in failure messages, bytes is the whole
// file, and expected is the line that describe returns for it.
struct ReadCase
{
    const char *what;
    std::string bytes;
    std::string expected;
};

// A complete master with one key field. It stands between header and readCases because objects at
// this level are initialised in the order of their definition, and the table below copies both
// strings.
const std::string oneMaster =
    file({"[MasterTables]", "\tTableName=CLI", "\tAlias=Cli", "\t[Fields]", "\t[Field_0]",
          "\tName=A", "\tType=3", "\tPrimaryKey=1", "\t[Filter]", "\t[EndFilter]",
          "\t[SlaveTables]", "\t[EndSlaveTables]", "\tEndMasterTable=CLI", "[EndMasterTables]"});

// Some results need a word. Type=300 is kept in eight bits, so 300 - 256 gives 44, and
// PrimaryKey=-2 counts as a key because it is not zero. "Name = Abc" leaves the name empty, as the
// blank belongs to the key. EndMasterTable=cli does not close CLI, yet endslavetable=s closes S. A
// master that lacks its end line ends the reading of masters, even when a complete one follows. A
// filter or slave section without its end is not cut out, so its field blocks fall to the master.
const ReadCase readCases[] = {
    {"no masters", header + file({"[MasterTables]", "[EndMasterTables]"}), "N|A"},
    {"one master", header + oneMaster, "N|A M CLI/Cli [A:3*]"},
    {"any first line", "whatever\r\n" + header.substr(header.find('\n') + 1) + oneMaster,
     "N|A M CLI/Cli [A:3*]"},
    {"heads and keys in any letter case", header + file({"[mastertables]",
                                                         "tablename=CLI",
                                                         "[FIELDS]",
                                                         "[Field_0]",
                                                         "NAME=A",
                                                         "type=2",
                                                         "primarykey=0",
                                                         "[filter]",
                                                         "[Field_0]",
                                                         "name=A",
                                                         "ALIAS=a",
                                                         "min=1",
                                                         "MAX=2",
                                                         "[endfilter]",
                                                         "[slavetables]",
                                                         "TABLENAME=S",
                                                         "[fields]",
                                                         "endslavetable=s",
                                                         "[endslavetables]",
                                                         "endmastertable=CLI",
                                                         "[endmastertables]"}),
     "N|A M CLI/ [A:2] F A/a<1..2> S S []"},
    {"end of master compared exactly",
     header + file({"[MasterTables]", "TableName=CLI", "EndMasterTable=cli", "[EndMasterTables]"}),
     "N|A"},
    {"blank before the equals sign",
     file({"Name = Abc", "Author=A", "CreationDate=03/05/2023 10:15:00",
           "ModificationDate=04/05/2023 09:00:12"}),
     "|A"},
    {"indented level-0 key",
     file({"\tName=Abc", "CreationDate=03/05/2023 10:15:00",
           "ModificationDate=04/05/2023 09:00:12"}),
     "|"},
    {"value holding an equals sign",
     header + file({"[MasterTables]", "TableName=T", "Alias=a=b", "EndMasterTable=T",
                    "[EndMasterTables]"}),
     "N|A M T/a=b []"},
    {"field head numbers do not matter",
     header + file({"[MasterTables]", "TableName=T", "[Fields]", "[Field_7]", "Name=X", "[Field_3]",
                    "Name=Y", "EndMasterTable=T", "[EndMasterTables]"}),
     "N|A M T/ [X:0,Y:0]"},
    {"unreadable Type and PrimaryKey are skipped",
     header +
         file({"[MasterTables]", "TableName=T", "[Fields]", "[Field_0]", "Name=X", "Type=abc",
               "PrimaryKey=1", "[Field_1]", "Name=Y", "Type=", "PrimaryKey=x", "[Field_2]",
               "Name=Z", "Type=300", "PrimaryKey=-2", "EndMasterTable=T", "[EndMasterTables]"}),
     "N|A M T/ [X:0*,Y:0,Z:44*]"},
    {"nested lines are trimmed",
     header + file({"[MasterTables]", "  TableName=T \t", "\tAlias=Mi alias  ", "[Fields]",
                    "[Field_0]", "Name=X ", "\tEndMasterTable=T  ", "[EndMasterTables]"}),
     "N|A M T/Mi alias [X:0]"},
    {"lines after the last field and unknown keys are no fields",
     header + file({"Extra=1", "[MasterTables]", "TableName=T", "[Fields]", "Comment=x",
                    "EndMasterTable=T", "[EndMasterTables]", "Trailer"}),
     "N|A M T/ []"},
    {"no end of the master section",
     header + file({"[MasterTables]", "TableName=T", "EndMasterTable=T"}), "N|A"},
    {"end of the master section before its start",
     header + file({"[EndMasterTables]", "[MasterTables]", "TableName=T", "EndMasterTable=T"}),
     "N|A"},
    {"masters are read until one lacks its end line",
     header + file({"[MasterTables]", "TableName=A", "EndMasterTable=A", "TableName=B",
                    "TableName=C", "EndMasterTable=C", "[EndMasterTables]"}),
     "N|A M A/ []"},
    {"a master without its end line stops the reading of the masters after it",
     header + file({"[MasterTables]", "TableName=B", "TableName=C", "EndMasterTable=C",
                    "[EndMasterTables]"}),
     "N|A"},
    {"no end of the filter: its fields become the master's",
     header + file({"[MasterTables]", "TableName=T", "[Fields]", "[Field_0]", "Name=X", "[Filter]",
                    "[Field_0]", "Name=F", "Min=1", "EndMasterTable=T", "[EndMasterTables]"}),
     "N|A M T/ [X:0,F:0]"},
    {"no end of the slaves: their fields become the master's",
     header + file({"[MasterTables]", "TableName=T", "[Fields]", "[Field_0]", "Name=X",
                    "[SlaveTables]", "TableName=S", "[Fields]", "[Field_0]", "Name=Y",
                    "EndSlaveTable=S", "EndMasterTable=T", "[EndMasterTables]"}),
     "N|A M T/ [X:0,Y:0]"},
    {"slaves are read until one lacks its end line",
     header + file({"[MasterTables]", "TableName=T", "[SlaveTables]", "TableName=S1",
                    "EndSlaveTable=S1", "TableName=S2", "TableName=S3", "EndSlaveTable=S3",
                    "[EndSlaveTables]", "EndMasterTable=T", "[EndMasterTables]"}),
     "N|A M T/ [] S S1 []"},
    {"two masters with filters and slaves",
     header + file({"[MasterTables]",
                    "TableName=A",
                    "[Fields]",
                    "[Filter]",
                    "[Field_0]",
                    "Name=K",
                    "Alias=",
                    "Min=",
                    "Max=",
                    "[EndFilter]",
                    "[SlaveTables]",
                    "TableName=AS",
                    "[Fields]",
                    "[Field_0]",
                    "Name=K",
                    "EndSlaveTable=AS",
                    "TableName=AT",
                    "[Fields]",
                    "EndSlaveTable=AT",
                    "[EndSlaveTables]",
                    "EndMasterTable=A",
                    "TableName=B",
                    "EndMasterTable=B",
                    "[EndMasterTables]"}),
     "N|A M A/ [] F K/<..> S AS [K:0] S AT [] M B/ []"},
    {"CR line ends",
     "Name=N\rAuthor=A\rCreationDate=03/05/2023 10:15:00\rModificationDate=04/05/2023 "
     "09:00:12\r[MasterTables]\rTableName=T\rEndMasterTable=T\r[EndMasterTables]",
     "N|A M T/ []"},
    {"LF line ends",
     "Name=N\nAuthor=A\nCreationDate=03/05/2023 10:15:00\nModificationDate=04/05/2023 "
     "09:00:12\n[MasterTables]\nTableName=T\nEndMasterTable=T\n[EndMasterTables]\n",
     "N|A M T/ []"},
    {"UTF-8 byte-order mark",
     "\xEF\xBB\xBFName=C\xC3\xB3"
     "digo\r\nCreationDate=03/05/2023 10:15:00\r\n"
     "ModificationDate=04/05/2023 09:00:12\r\n",
     "C\xF3"
     "digo|"},
};

// Turns each character into two bytes behind a byte-order mark: "N" becomes 4E 00 after FF FE, or
// 00 4E after FE FF. The character replaced is '~', which becomes U+00F3; the rest must be ASCII,
// since the high byte is always zero.
std::string utf16(const std::string &ascii, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        // "ó" stands for U+00F3 in these cases.
        char low = c == '~' ? '\xF3' : c;
        // The braces build a string of exactly two characters, so the zero byte is kept; a string
        // made from a plain literal would end at it.
        out += bigEndian ? std::string{'\0', low} : std::string{low, '\0'};
    }
    return out;
}

} // namespace

TEST(TemplateFileReader, ReadsWhatTheFileSays)
{
    for (const ReadCase &c : readCases) {
        TExportTemplate tpl;
        // Set beforehand so that the check below shows the reader clearing it, not a default
        // value.
        tpl.Modified = true;
        // These are expectations and not assertions, so one failing case does not hide the cases
        // after it.
        EXPECT_NO_THROW(readTemplateText(tpl, c.bytes)) << c.what;
        EXPECT_EQ(describe(tpl), c.expected) << c.what;
        EXPECT_FALSE(tpl.Modified) << c.what;
    }
}

TEST(TemplateFileReader, DecodesUtf16WithByteOrderMark)
{
    const std::string text = "Name=C~digo\r\nCreationDate=03/05/2023 10:15:00\r\n"
                             "ModificationDate=04/05/2023 09:00:12\r\n";
    for (bool bigEndian : {false, true}) {
        TExportTemplate tpl;
        // Three lines are counted in either byte order, so the decoding comes before the splitting
        // into lines.
        EXPECT_EQ(readTemplateText(tpl, utf16(text, bigEndian)), 3);
        // Whatever the file's encoding, text is held in memory with one byte per character, here
        // F3. The literal is split because the d that follows would be read as another hex digit.
        EXPECT_EQ(tpl.Name, "C\xF3"
                            "digo");
        // The day comes first: 03/05/2023 is 3 May.
        EXPECT_EQ(tpl.CreationDate, encodeDateTime(DateTimeParts{2023, 5, 3, 10, 15, 0}));
    }
}

TEST(TemplateFileReader, CountsTheLinesOfTheFile)
{
    TExportTemplate tpl;
    tpl.Name = "Antes";
    // An empty text is the one input here that lacks the dates and still does not fail.
    EXPECT_EQ(readTemplateText(tpl, ""), 0);
    EXPECT_EQ(tpl.Name, "Antes"); // nothing read from an empty file
    // Five header lines and an empty one make 6. Below, a last line without a line end counts as
    // well, which also makes 6.
    EXPECT_EQ(readTemplateText(tpl, header + "\r\n"), 6);
    EXPECT_EQ(readTemplateText(tpl, header + "last"), 6);
}

// Reading assigns the name and author, then the dates, then the masters. A bad date therefore
// leaves the first two changed, adds no master and keeps Modified as it was.
TEST(TemplateFileReader, BadDatesFailAfterNameAndAuthorWithoutAddingMasters)
{
    struct FailCase
    {
        const char *what;
        std::string bytes;
    };
    const std::string names = "Name=Nuevo\r\nAuthor=Otro\r\n";
    // A complete master, so that the empty list afterwards comes from the failed date and not from
    // a lack of input.
    const std::string tail = "[MasterTables]\r\nTableName=T\r\nEndMasterTable=T\r\n"
                             "[EndMasterTables]\r\n";
    // The dates that are present but wrong fail in different ways: 12/31/2023 would need a month
    // 31, February has no day 31, the hours end at 23, and the ISO form has the year first. The
    // garbage needs its length given, 3 + 14 + 2 = 19 bytes, because it starts with a zero byte
    // that would otherwise end the string.
    const FailCase cases[] = {
        {"no CreationDate", names + "ModificationDate=04/05/2023 09:00:12\r\n" + tail},
        {"empty CreationDate",
         names + "CreationDate=\r\nModificationDate=04/05/2023 09:00:12\r\n" + tail},
        {"no ModificationDate", names + "CreationDate=03/05/2023 10:15:00\r\n" + tail},
        {"month first", names + "CreationDate=12/31/2023 10:15:00\r\nModificationDate=" + tail},
        {"31 February", names + "CreationDate=31/02/2023\r\n" + tail},
        {"hour 24", names + "CreationDate=01/02/2023 24:00:00\r\n" + tail},
        {"ISO date", names + "CreationDate=2023-05-03 10:15:00\r\n" + tail},
        {"truncated file", names + "CreationDate=03/05/20"},
        {"binary garbage", names + std::string("\x00\xFF\x01[MasterTables]\x80\x81", 19)},
    };
    for (const FailCase &c : cases) {
        TExportTemplate tpl;
        // Stays true: the flag is cleared by a reading that reaches its end.
        tpl.Modified = true;
        EXPECT_THROW(readTemplateText(tpl, c.bytes), Error) << c.what;
        EXPECT_EQ(tpl.Name, "Nuevo") << c.what;
        EXPECT_EQ(tpl.Author, "Otro") << c.what;
        EXPECT_TRUE(tpl.MasterTables.empty()) << c.what;
        EXPECT_TRUE(tpl.Modified) << c.what;
    }
}

// Uses try and catch because EXPECT_THROW checks the type of the error but not its text. The
// message quotes the value as it stood in the file and is itself in the one-byte encoding, with E1
// for the accented letter.
TEST(TemplateFileReader, TheDateErrorNamesTheValue)
{
    TExportTemplate tpl;
    try {
        readTemplateText(tpl, "CreationDate=ayer\r\n");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "'ayer' no es una fecha y hora v\xE1lida");
    }
}

TEST(TemplateFileReader, ExtractSectionCutsTheSectionOut)
{
    // The start and end heads match in any letter case. With both flags true the lines come back
    // trimmed, and the section leaves the source together with its two heads.
    Lines lines{"a", "[Sec]", " x ", "y", "[ENDSEC]", "b"};
    std::optional<Lines> section = ExtractSection("Sec", lines, true, true);
    ASSERT_TRUE(section);
    EXPECT_EQ(*section, (Lines{"x", "y"}));
    EXPECT_EQ(lines, (Lines{"a", "b"}));

    // With both flags false the blanks stay and the source keeps its three lines.
    Lines untouched{"[Sec]", " x ", "[EndSec]"};
    EXPECT_EQ(ExtractSection("Sec", untouched, false, false), (Lines{" x "}));
    EXPECT_EQ(untouched.size(), 3u);

    // Two results for an end that precedes its start: at index 0 it gives no section at all, while
    // at index 1 it gives a section that exists but is empty. Callers have to tell the two apart,
    // as an empty optional is not equal to an empty list.
    Lines endFirst{"[EndSec]", "[Sec]"};
    EXPECT_FALSE(ExtractSection("Sec", endFirst, true, true));
    Lines endBefore{"a", "[EndSec]", "[Sec]", "x"};
    EXPECT_EQ(ExtractSection("Sec", endBefore, true, true), Lines{});
    EXPECT_EQ(endBefore.size(), 4u); // nothing removed when the end comes first
}

// The returned index is where the next call starts. From 0 the search passes over the junk line,
// finds the head at 1 and stops at 3, the next head; from 3 it reaches the end and returns 5, the
// number of lines. A head counts even with other text around it on its line.
TEST(TemplateFileReader, ReadFieldBlockTakesTheLinesUpToTheNextHead)
{
    Lines lines{"junk", "[Field_9]", "Name=A", "x[Field_1]y", "Name=B"};
    Lines block;
    EXPECT_EQ(ReadFieldBlock(lines, 0, block), 3u);
    EXPECT_EQ(block, Lines{"Name=A"});
    block.clear();
    EXPECT_EQ(ReadFieldBlock(lines, 3, block), 5u);
    EXPECT_EQ(block, Lines{"Name=B"});
    block.clear();
    Lines lowerCase{"[field_0]", "Name=A"}; // the head's letter case counts
    // Without a head the search runs to the end, so the result is the number of lines and the
    // block stays empty.
    EXPECT_EQ(ReadFieldBlock(lowerCase, 0, block), 2u);
    EXPECT_TRUE(block.empty());
}

// Level 0 has to give nothing at all, because top-level lines are not trimmed on reading and a key
// behind a tab is not recognised there.
TEST(TemplateFileReader, IndentIsTabs)
{
    EXPECT_EQ(Indent(0), "");
    EXPECT_EQ(Indent(2), "\t\t");
}
