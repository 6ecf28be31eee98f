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
