#include "Fixtures.h"
#include "Vantrel.h"

#include <gtest/gtest.h>

#include <string>

using namespace display;

using test::hex;

namespace {

struct DecodeCase
{
    std::string text;
    std::string bytes;
};

TEST(EscapeDecoding, TurnsEscapesIntoBytesAndCopiesTheRest)
{
    using namespace std::string_literals;
    const DecodeCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\\1F\\24", "\x1F\x24"},
        {"\\1FB", "\x1F"
                  "B"},
        {"\\1b\\40", "\x1B\x40"},
        {"\\1B\\40", "\x1B\x40"},
        {"\\ff", "\xFF"},
        // Two places are consumed after every backslash, digits or not.
        {"\\GZ", "\0"s},
        {"\\4Z", "\x04"},
        {"\\G1x", "\0x"s},
        {"\\\\41", "\0"s
                   "1"},
        // Short at the end of the text: whatever is there is read.
        {"end\\0", "end\0"s},
        {"\\", "\0"s},
        {"\\A", "\x0A"},
        {"ab\\", "ab\0"s},
        // A NUL inside the text ends the digits but is still consumed.
        {"\\1\0X"s, "\x01X"},
        {"a\0b"s, "a\0b"s},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE("text: " + hex(text));
        EXPECT_EQ(hex(TVantrel::ASCIITOHEX(text)), hex(expected));
        EXPECT_EQ(TVantrel::ConstructCommand(text), TVantrel::ASCIITOHEX(text));
    }
}

TEST(EscapeDecoding, HexToIntReadsUpToFourDigitsFromTheStart)
{
    const std::pair<const char *, int> cases[] = {
        {"", 0},   {"0", 0},   {"9", 9},   {"A", 10},       {"a", 10},         {"F", 15},
        {"f", 15}, {"1F", 31}, {"1f", 31}, {"FFFF", 65535}, {"12345", 0x1234}, {"G", 0},
        {"1G", 1}, {"-1", 0},  {"+1", 0},  {" 1", 0},       {":", 0},          {"*", 0},
    };
    for (const auto &[digits, expected] : cases) {
        SCOPED_TRACE(std::string("digits: \"") + digits + "\"");
        EXPECT_EQ(TVantrel::HexToInt(digits), expected);
    }
    EXPECT_EQ(TVantrel::HexToInt(nullptr), 0);
}

} // namespace
