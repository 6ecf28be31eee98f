#include "db/CodePage.h"
#include "db/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <iconv.h>

// The conversions themselves are the code-page library's (tests/codepage);
// here, what the database layer adds: Firebird's character sets of columns
// and its own error class.

using namespace dravel;

namespace {

std::string errorOf(const std::function<void()> &convert)
{
    try {
        convert();
    } catch (const Error &error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(CodePage, ColumnTextsTravelInTheirCharacterSet)
{
    struct Case
    {
        unsigned id;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        // Each byte as its Windows-1252 character, the five unassigned ones too.
        {charset::win1252, "\xD1\x81\x80", "Ñ\u0081€"},
        {charset::none, "\xD1\x9D", "Ñ\u009D"},
        {charset::ascii, "a\x8F", "a\u008F"},
        // As they are: UTF-8 already, or not text at all.
        {charset::utf8, "Ñ", "Ñ"},
        {charset::unicodeFss, "Ñ", "Ñ"},
        {charset::octets, std::string("\xFF\x00\xC3", 3), std::string("\xFF\x00\xC3", 3)},
        // Others through iconv.
        {63, "\xF6", "Ж"},               // KOI8-R
        {5, "\x93\xFA\x96\x7B", "日本"}, // SHIFT_JIS
        {11, "abc", "abc"},              // CP850, plain ASCII
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(columnTextToUtf8(c.bytes, c.id), c.utf8);
        EXPECT_EQ(utf8ToColumnText(c.utf8, c.id), c.bytes);
    }
    // A character the column's set lacks has no bytes there.
    EXPECT_EQ(utf8ToColumnText("€", 63), std::nullopt);
    EXPECT_EQ(utf8ToColumnText("Ж", charset::win1252), std::nullopt);
}

TEST(CodePage, ColumnFailuresAreTheLibrarysErrorsInSpanish)
{
    EXPECT_EQ(errorOf([] { columnTextToUtf8("\x93", 5); }),
              "Texto no v\xE1lido en el juego de caracteres SHIFT_JIS");
    EXPECT_EQ(errorOf([] { columnTextToUtf8("\xE9", 99); }),
              "Juego de caracteres no soportado (99)");
    EXPECT_EQ(errorOf([] { utf8ToColumnText("\xC3\xA9", 99); }),
              "Juego de caracteres no soportado (99)");
    // Firebird's CP943C has no conversion in glibc's iconv.
    iconv_t cd = iconv_open("UTF-8", "CP943C");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(cd);
        GTEST_SKIP() << "this iconv knows CP943C";
    }
    EXPECT_EQ(errorOf([] { columnTextToUtf8("\x82\xA0", 68); }),
              "No se puede convertir de CP943C a UTF-8");
    EXPECT_EQ(errorOf([] { utf8ToColumnText("\xE3\x81\x82", 68); }),
              "No se puede convertir de UTF-8 a CP943C");
}

TEST(CodePage, SourceTextsBecomeWindows1252)
{
    EXPECT_EQ("exportación"_w, "exportaci\xF3n");
    EXPECT_EQ(utf8ToWin1252("Ñandú €"), "\xD1"
                                        "and\xFA \x80");
    EXPECT_EQ(win1252ToUtf8("\xD1"
                            "and\xFA \x80\x81"),
              "Ñandú €\u0081");
    EXPECT_EQ(utf8ToWin1252Exactly("aЖ"), std::nullopt);
}
