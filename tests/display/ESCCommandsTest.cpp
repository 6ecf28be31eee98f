/*
 * Checks the table of display commands: it starts with built-in defaults, and LoadFromIni()
 * replaces those for which the INI file has an entry in its commands section. Most tests write
 * such a file, load it and compare the whole table, so an unwanted change to another command shows
 * as well. The texts stay in their escaped form throughout; nothing here turns them into bytes.
 */
#include "ESCCommands.h"
#include "Fixtures.h"

#include <gtest/gtest.h>
#include <INIReader.h>

#include <map>

using namespace display;

namespace {

// The doubled backslashes are C++ spelling: "\\1F\\0A" is a text of six characters, not two bytes.
const std::map<std::string, std::string> defaults = {
    {"CursorRight", "\\09"},
    {"CursorLeft", "\\08"},
    {"CursorUp", "\\1F\\0A"},
    {"CursorDown", "\\0A"},
    {"CursorMostRight", "\\1F\\0D"},
    {"CursorMostLeft", "\\0D"},
    {"CursorHome", "\\0B"},
    {"CursorBottom", "\\1FB"},
    {"CursorPosition", "\\1F\\24"},
    {"Clear", "\\0C"},
    {"ClearCursorLine", "\\18"},
    {"Blink", "\\1FE"},
    {"Initialize", "\\1B\\40"},
    {"SelectOverwriteMode", "\\1F\\01"},
    {"SelectVerticalScrollMode", "\\1F\\02"},
    {"SelectHorizontalScrollMode", "\\1F\\03"},
    {"SelfTest", "\\1F\\40"},
    {"DisplayTime", "\\1FT"},
    {"DisplayTimeContinuously", "\\1FU"},
};

// Every text of the table by its key, for comparing whole tables.
std::map<std::string, std::string> texts(const TESCCommands &commands)
{
    std::map<std::string, std::string> result;
    // An entry pairs a key with a pointer to the member holding its text, so the loop follows the
    // table without naming the commands.
    for (const auto &[key, text] : TESCCommands::entries())
        result[key] = commands.*text;
    return result;
}

class CommandTable : public ::testing::Test
{
protected:
    // The table as it reads the file holding `content`.
    std::map<std::string, std::string> loaded(std::string_view content)
    {
        m_folder.writeFile("DEC.ini", content);
        return loadedFrom(m_folder.filePath("DEC.ini"));
    }

    static std::map<std::string, std::string> loadedFrom(const std::string &path)
    {
        const INIReader reader(path);
        TESCCommands commands;
        // The table only points to the reader, which lives until the end of this function; loading
        // and copying the texts must both happen before then.
        commands.IniFile = &reader;
        commands.LoadFromIni();
        return texts(commands);
    }

    test::DataFolder m_folder;
};

TEST_F(CommandTable, StartsWithTheNineteenDefaults)
{
    // Counted separately, since a key listed twice would collapse into one in the map.
    EXPECT_EQ(TESCCommands::entries().size(), 19u);
    EXPECT_EQ(texts(TESCCommands()), defaults);
}

TEST_F(CommandTable, KeepsTheDefaultsWithoutAFileOrItsSection)
{
    TESCCommands withoutFile;
    withoutFile.LoadFromIni();
    EXPECT_EQ(texts(withoutFile), defaults);

    EXPECT_EQ(loadedFrom(m_folder.filePath("missing.ini")), defaults);
    EXPECT_EQ(loaded("[Other]\nClear=\\0C\\0B\n"), defaults);
    EXPECT_EQ(loaded(""), defaults);
}

TEST_F(CommandTable, TakesOverridesRawWithKeysInAnyLetterCase)
{
    // An empty value still overrides, so Blink loses its default, and "\\GZ" is taken although it
    // is not hexadecimal. The unknown key adds nothing, and CursorUp keeps its default because its
    // line stands in another section.
    const auto table = loaded("; the display on the counter\n"
                              "[commands]\n"
                              "cursorhome=\\1F\\0B\n"
                              "Clear = \\0C\\0B\n"
                              "INITIALIZE=\\1b\\40\n"
                              "Blink=\n"
                              "NotACommand=\\00\n"
                              "SelfTest=\\GZ\n"
                              "[Other]\n"
                              "CursorUp=\\00\n");
    auto expected = defaults;
    expected["CursorHome"] = "\\1F\\0B";
    expected["Clear"] = "\\0C\\0B";
    expected["Initialize"] = "\\1b\\40";
    expected["Blink"] = "";
    expected["SelfTest"] = "\\GZ";
    EXPECT_EQ(table, expected);
}

TEST_F(CommandTable, TakesTheFirstLineOfARepeatedOrContinuedKey)
{
    // INIReader joins repeated and continued values with line breaks, so the table has to cut at
    // the first one.
    const auto table = loaded("[Commands]\n"
                              "Clear=\\0C\\0B\n"
                              "Clear=\\00\n"
                              "CursorHome=\\1F\\0B\n"
                              "  \\00\n");
    EXPECT_EQ(table.at("Clear"), "\\0C\\0B");
    EXPECT_EQ(table.at("CursorHome"), "\\1F\\0B");
}

TEST_F(CommandTable, TheSampleFileRestatesTheDefaults)
{
    // Must come first: an unreadable file also leaves the defaults, and the comparison below would
    // then pass without having read anything.
    ASSERT_EQ(INIReader(DISPLAY_SAMPLE_INI).ParseError(), 0);
    EXPECT_EQ(loadedFrom(DISPLAY_SAMPLE_INI), defaults);
}

} // namespace
