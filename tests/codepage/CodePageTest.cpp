#include "codepage/CodePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace codepage;

namespace {

const std::string win1252 = "WINDOWS-1252";
// "Ñandú €" in Windows-1252.
const std::string nandu = "\xD1"
                          "and\xFA \x80";

// A text in one code page and what it becomes in the other: with "?" for
// what does not convert, and exactly (nothing when something does not).
struct Case
{
    std::string input;
    std::string codePage;
    std::string marked;
    std::optional<std::string> exact;
};

std::string shown(const Case &c)
{
    return testing::PrintToString(c.input) + " in " + c.codePage;
}

} // namespace

TEST(CodePage, FromUtf8)
{
    const std::string ascii = "plain 'ASCII' \\1B\\40";
    const Case cases[] = {
        {"Ñandú €", win1252, nandu, nandu},
        {"", win1252, "", ""},
        {ascii, "CP850", ascii, ascii},
        // A character the code page cannot hold becomes one "?".
        {"aЖ😀b", win1252, "a??b", std::nullopt},
        {"a€b", "CP850", "a?b", std::nullopt},
        {"ñØ", "CP437", "\xA4?", std::nullopt},
        {"日€", "SHIFT_JIS", "\x93\xFA?", std::nullopt},
        // Windows-1252's five bytes without a character are the C1 controls
        // of their number, whatever name the code page goes by; other C1
        // controls have no byte (0x80 is the euro sign), and no other code
        // page has the rule.
        {"\u0081\u008D\u008F\u0090\u009D", win1252, "\x81\x8D\x8F\x90\x9D", "\x81\x8D\x8F\x90\x9D"},
        {"a\u0081", "cp1252", "a\x81", "a\x81"},
        {"\u009D", "MS-ANSI", "\x9D", "\x9D"},
        {"\u0080\u0082", win1252, "??", std::nullopt},
        {"\u0081", "CP1250", "?", std::nullopt},
        // Each byte that does not begin a well-formed character is one "?",
        // and the byte after it reads as itself (a quote stays a quote).
        {"\xC3'x'", win1252, "?'x'", std::nullopt},          // lead byte without its continuation
        {"a\xE2\x82'", win1252, "a?\?'", std::nullopt},      // two bytes of a three-byte character
        {"\xF0\x9F\x98'", win1252, "??\?'", std::nullopt},   // three of four
        {"\x80\xBF", win1252, "??", std::nullopt},           // continuation bytes alone
        {"\xC0\xAF", win1252, "??", std::nullopt},           // overlong form
        {"\xED\xA0\x80", win1252, "???", std::nullopt},      // a surrogate
        {"\xF5\x80\x80\x80", win1252, "????", std::nullopt}, // beyond U+10FFFF
        {"x\xC3", win1252, "x?", std::nullopt},              // cut at the end
        {"\xC3\xA9\xC3", win1252, "\xE9?", std::nullopt},    // a good character, then a cut one
        {"\xC3", "CP850", "?", std::nullopt},                // the same rules for every code page
        {"\xC0\xAF", "CP850", "??", std::nullopt},
        // The display's OEM code pages and others, of one byte or more.
        {"ñÑØ", "CP850", "\xA4\xA5\x9D", "\xA4\xA5\x9D"},
        {"Ж", "KOI8-R", "\xF6", "\xF6"},
        {"日本", "SHIFT_JIS", "\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B"},
        // A stateful code page returns to its initial state at the end.
        {"日", "ISO-2022-JP", "\x1B$BF|\x1B(B", "\x1B$BF|\x1B(B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c));
        EXPECT_EQ(fromUtf8(c.input, c.codePage), c.marked);
        EXPECT_EQ(fromUtf8Exactly(c.input, c.codePage), c.exact);
        if (c.codePage == win1252) {
            EXPECT_EQ(utf8ToWin1252(c.input), c.marked);
            EXPECT_EQ(utf8ToWin1252Exactly(c.input), c.exact);
        }
    }
}

TEST(CodePage, ToUtf8)
{
    const Case cases[] = {
        {nandu, win1252, "Ñandú €", "Ñandú €"},
        {"", win1252, "", ""},
        {"a\x81\x8D\x8F\x90\x9Dz", win1252, "a\u0081\u008D\u008F\u0090\u009Dz",
         "a\u0081\u008D\u008F\u0090\u009Dz"},
        {"\x81", "CP1252", "\u0081", "\u0081"},
        // A byte the code page leaves undefined becomes one "?".
        {"a\x81z", "CP1250", "a?z", std::nullopt},
        {"\xAA", "CP1253", "?", std::nullopt},
        {"\x93", "SHIFT_JIS", "?", std::nullopt},   // cut at the end
        {"\x93'", "SHIFT_JIS", "?'", std::nullopt}, // a lead byte without its second byte
        {"\xA4\xA5\x9D", "CP850", "ñÑØ", "ñÑØ"},
        {"\x9D", "CP437", "¥", "¥"},
        {"\x93\xFA\x96\x7B", "SHIFT_JIS", "日本", "日本"},
        {"\x1B$BF|\x1B(B", "ISO-2022-JP", "日", "日"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c));
        EXPECT_EQ(toUtf8(c.input, c.codePage), c.marked);
        EXPECT_EQ(toUtf8Exactly(c.input, c.codePage), c.exact);
        if (c.codePage == win1252) {
            EXPECT_EQ(win1252ToUtf8(c.input), c.marked);
        }
    }
}

TEST(CodePage, EveryWindows1252ByteTravelsThereAndBack)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = win1252ToUtf8(all);
    EXPECT_EQ(utf8ToWin1252(utf8), all);
    EXPECT_EQ(utf8ToWin1252Exactly(utf8), all);
    EXPECT_EQ(toUtf8Exactly(all, win1252), utf8);
}

// Texts far longer than the first output buffer, growing it both by
// iconv's output and by replacements alone.
TEST(CodePage, LongTextsConvertWhole)
{
    auto times = [](const std::string &piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += piece;
        return text;
    };
    EXPECT_EQ(win1252ToUtf8(times("\x80", 10000)), times("€", 10000));
    EXPECT_EQ(utf8ToWin1252(times("€", 10000)), times("\x80", 10000));
    EXPECT_EQ(win1252ToUtf8(times("\x81", 10000)), times("\u0081", 10000));
    EXPECT_EQ(utf8ToWin1252(times("\xFF", 10000)), times("?", 10000));
    EXPECT_EQ(toUtf8(times("\xAA", 10000), "CP1253"), times("?", 10000));
}

TEST(CodePage, UnknownCodePageIsAnInvalidArgumentNamingTheConversion)
{
    const std::string page = "NO-SUCH-PAGE";
    EXPECT_NO_THROW(ensureKnown("CP850"));
    EXPECT_THROW(ensureKnown(page), std::invalid_argument);
    auto message = [](auto convert) {
        try {
            convert();
        } catch (const UnknownCodePage &unknown) {
            return std::string(unknown.what());
        }
        return std::string("no exception");
    };
    const std::string toPage = "No se puede convertir de UTF-8 a NO-SUCH-PAGE";
    const std::string fromPage = "No se puede convertir de NO-SUCH-PAGE a UTF-8";
    EXPECT_EQ(message([&] { fromUtf8("x", page); }), toPage);
    EXPECT_EQ(message([&] { fromUtf8Exactly("", page); }), toPage);
    EXPECT_EQ(message([&] { toUtf8("x", page); }), fromPage);
    EXPECT_EQ(message([&] { toUtf8Exactly("", page); }), fromPage);
}
