#include "codepage/CodePage.h"

#include "Converter.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace codepage {

namespace {

constexpr char utf8Name[] = "UTF-8";
constexpr char win1252Name[] = "WINDOWS-1252";

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The names glibc's iconv knows Windows-1252 by, in any case.
bool isWin1252(std::string_view name)
{
    static const std::array<std::string_view, 3> names = {"WINDOWS-1252", "CP1252", "MS-ANSI"};
    return std::any_of(names.begin(), names.end(), [&](std::string_view known) {
        return std::equal(name.begin(), name.end(), known.begin(), known.end(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        });
    });
}

bool unassignedInWin1252(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// How many bytes one "?" replaces where UTF-8 input stops the conversion: a
// whole well-formed character that the target cannot hold, or else the one
// byte that does not begin a well-formed character (Unicode's table of
// well-formed byte sequences), so that the byte after it is read as itself.
std::size_t utf8CharacterLength(const unsigned char *p, std::size_t left)
{
    auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < left && p[i] >= low && p[i] <= high;
    };
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(1) ? 2 : 1;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 1;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 1;
    }
    return 1;
}

enum class Loss
{
    Marked,  // "?" for what does not convert
    Refused, // nothing at all then
};

// A conversion and whether it is Windows-1252's, with the five bytes.
struct Way
{
    Converter &converter;
    bool win1252;
};

// Windows-1252's conversions, which the model makes for most texts it reads
// or writes, skip the look-up among the others.
Way win1252Way(bool fromUtf8)
{
    thread_local Converter encoder(win1252Name, utf8Name, false);
    thread_local Converter decoder(utf8Name, win1252Name, false);
    return {fromUtf8 ? encoder : decoder, true};
}

Way fromUtf8Way(const std::string &codePage)
{
    if (isWin1252(codePage))
        return win1252Way(true);
    return {Converter::forThread(codePage, utf8Name), false};
}

Way toUtf8Way(const std::string &codePage)
{
    if (isWin1252(codePage))
        return win1252Way(false);
    return {Converter::forThread(utf8Name, codePage), false};
}

std::optional<std::string> encode(std::string_view utf8, Way way, Loss loss)
{
    if (way.win1252 && isAscii(utf8))
        return std::string(utf8);
    return way.converter.convert(
        utf8, [&](const unsigned char *in, std::size_t left) -> Replacement {
            if (way.win1252 && left >= 2 && in[0] == 0xC2 && unassignedInWin1252(in[1]))
                return {{static_cast<char>(in[1])}, 1, 2};
            if (loss == Loss::Refused)
                return {{}, 0, 0};
            return {{'?'}, 1, utf8CharacterLength(in, left)};
        });
}

std::optional<std::string> decode(std::string_view bytes, Way way, Loss loss)
{
    if (way.win1252 && isAscii(bytes))
        return std::string(bytes);
    return way.converter.convert(bytes, [&](const unsigned char *in, std::size_t) -> Replacement {
        if (way.win1252 && unassignedInWin1252(in[0]))
            return {{'\xC2', static_cast<char>(in[0])}, 2, 1};
        if (loss == Loss::Refused)
            return {{}, 0, 0};
        return {{'?'}, 1, 1};
    });
}

} // namespace

std::string utf8ToWin1252(std::string_view utf8)
{
    return *encode(utf8, win1252Way(true), Loss::Marked);
}

std::optional<std::string> utf8ToWin1252Exactly(std::string_view utf8)
{
    return encode(utf8, win1252Way(true), Loss::Refused);
}

std::string win1252ToUtf8(std::string_view win1252)
{
    return *decode(win1252, win1252Way(false), Loss::Marked);
}

void ensureKnown(const std::string &codePage)
{
    fromUtf8Way(codePage);
    toUtf8Way(codePage);
}

std::string fromUtf8(std::string_view utf8, const std::string &codePage)
{
    return *encode(utf8, fromUtf8Way(codePage), Loss::Marked);
}

std::optional<std::string> fromUtf8Exactly(std::string_view utf8, const std::string &codePage)
{
    return encode(utf8, fromUtf8Way(codePage), Loss::Refused);
}

std::string toUtf8(std::string_view bytes, const std::string &codePage)
{
    return *decode(bytes, toUtf8Way(codePage), Loss::Marked);
}

std::optional<std::string> toUtf8Exactly(std::string_view bytes, const std::string &codePage)
{
    return decode(bytes, toUtf8Way(codePage), Loss::Refused);
}

} // namespace codepage
