#include "db/CodePage.h"

#include <gtest/gtest.h>

using namespace dravel;

TEST(CodePage, ConvertsBetweenUtf8AndWindows1252)
{
    EXPECT_EQ(utf8ToWin1252("Ñandú €"), "\xD1" "and\xFA \x80");
    EXPECT_EQ(win1252ToUtf8("\xD1" "and\xFA \x80"), "Ñandú €");
    // Characters the code page cannot hold become one "?" each.
    EXPECT_EQ(utf8ToWin1252("aЖ😀b"), "a??b");
    EXPECT_EQ(utf8ToWin1252(""), "");
}

TEST(CodePage, EveryWindows1252ByteTravelsThereAndBack)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(utf8ToWin1252(win1252ToUtf8(all)), all);
    EXPECT_EQ(utf8ToWin1252Exactly(win1252ToUtf8(all)), all);
    // The five bytes without a character are the C1 controls of their number.
    EXPECT_EQ(win1252ToUtf8("a\x81\x8D\x8F\x90\x9D"
                            "z"),
              "a\u0081\u008D\u008F\u0090\u009Dz");
    // Other C1 controls have no byte: 0x80 is the euro sign.
    EXPECT_EQ(utf8ToWin1252("\u0080\u0082"), "??");
    EXPECT_EQ(utf8ToWin1252Exactly("\u0080"), std::nullopt);
    EXPECT_EQ(utf8ToWin1252Exactly("\xCE\x95"), std::nullopt);
    EXPECT_EQ(utf8ToWin1252Exactly("\xE2\x82\xAC"), "\x80");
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
