#include "db/CodePage.h"
#include "db/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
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

// The C library writes its error texts in the encoding of the user's locale;
// the messages they join are Windows-1252, so they are converted once, not
// left as UTF-8 bytes that read as "OperaciÃ³n". A Spanish locale of the
// test's own is built when the machine has the locale sources.
TEST(CodePage, SystemErrorTextsAreWindows1252UnderAUtf8Locale)
{
    char folder[] = "/tmp/dravel-locale-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string locale = std::string(folder) + "/es_ES.UTF-8";
    const std::string build = "localedef -i es_ES -f UTF-8 " + locale + " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "localedef cannot build es_ES.UTF-8 here";
    }
    setenv("LOCPATH", folder, 1);
    setenv("LANGUAGE", "es", 1);
    const bool spanish = setlocale(LC_ALL, "es_ES.UTF-8") != nullptr;
    const std::string permission = systemErrorText(EPERM);
    const std::string plain = systemErrorText(ENOENT);
    setlocale(LC_ALL, "C");
    unsetenv("LANGUAGE");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(spanish);
    EXPECT_EQ(permission, "Operaci\xF3n no permitida");
    EXPECT_EQ(plain, "No existe el fichero o el directorio");
    // Under the C locale the texts are English and plain ASCII.
    EXPECT_EQ(systemErrorText(EPERM), "Operation not permitted");
}
