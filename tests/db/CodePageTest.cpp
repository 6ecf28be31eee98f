#include "db/CodePage.h"

#include <gtest/gtest.h>

using namespace dravel;

TEST(CodePage, ConvertsBetweenUtf8AndWindows1252)
{
    EXPECT_EQ(utf8ToWin1252("Ñandú €"), "\xD1" "and\xFA \x80");
    EXPECT_EQ(win1252ToUtf8("\xD1" "and\xFA \x80"), "Ñandú €");
    // Characters the code page cannot hold become one "?" each.
    EXPECT_EQ(utf8ToWin1252("aЖ😀b"), "a??b");
    // Bytes without a character in Windows-1252 too.
    EXPECT_EQ(win1252ToUtf8("a\x81z"), "a?z");
    EXPECT_EQ(utf8ToWin1252(""), "");
}

TEST(CodePage, InvalidUtf8BytesBecomeOneQuestionMarkEachAndTheNextByteReadsAsItself)
{
    struct Case
    {
        std::string utf8;
        std::string win1252;
    };
    const Case cases[] = {
        {"\xC3'x'", "?'x'"},          // lead byte without its continuation: the quote stays
        {"a\xE2\x82'", "a?\?'"},      // two bytes of a three-byte lead, then a quote
        {"\xF0\x9F\x98'", "??\?'"},   // three of four
        {"\x80\xBF", "??"},           // continuation bytes alone
        {"\xC0\xAF", "??"},           // overlong form
        {"\xED\xA0\x80", "???"},      // a surrogate
        {"\xF5\x80\x80\x80", "????"}, // beyond U+10FFFF
        {"x\xC3", "x?"},              // cut at the end
        {"\xC3\xA9\xC3", "\xE9?"},    // a good character, then a cut one
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8ToWin1252(c.utf8), c.win1252) << testing::PrintToString(c.utf8);
}
