#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// Conversions between the Windows-1252 bytes of the model and files and the
// UTF-8 that the database connection and Qt speak, with the rules of the
// code-page library (codepage/): characters that Windows-1252 cannot hold,
// and bytes that are not UTF-8, become "?" (fine for messages and names;
// values use utf8ToWin1252Exactly). The five bytes without a character
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) are the C1 controls of the same number, both
// ways. Failures of the conversion itself throw dravel::Error.
std::string utf8ToWin1252(std::string_view utf8);
std::string win1252ToUtf8(std::string_view win1252);
// Nothing where some character has no Windows-1252 byte.
std::optional<std::string> utf8ToWin1252Exactly(std::string_view utf8);

// For a program's main: the environment's locale with a UTF-8 character type
// (codepage/Utf8Locale.h), which the embedded engine needs to open files
// whose names go beyond ASCII.
void useUtf8Locale();

// Firebird's numbers of the character sets that need telling apart.
namespace charset {
constexpr unsigned none = 0;
constexpr unsigned octets = 1;
constexpr unsigned ascii = 2;
constexpr unsigned unicodeFss = 3;
constexpr unsigned utf8 = 4;
constexpr unsigned win1252 = 53;
} // namespace charset

// A column's bytes, in Firebird character set `id`, as UTF-8: UTF8 texts as
// they are; WIN1252, NONE and ASCII bytes each as its Windows-1252 character
// (the five unassigned ones as C1 controls), so every byte comes back; other
// sets through iconv. OCTETS (binary) bytes are not text: they stay as they
// are. Throws dravel::Error for a set iconv does not know or bytes it cannot
// read.
std::string columnTextToUtf8(std::string_view bytes, unsigned id);
// The way back; nothing where a character has no byte in that set.
std::optional<std::string> utf8ToColumnText(std::string_view utf8, unsigned id);

// The system's text for an errno value (strerror), in Windows-1252 like
// every message it joins: the C library writes it in the encoding of the
// user's locale (UTF-8 under "es_ES.UTF-8", after a window set the locale).
std::string systemErrorText(int error);

// Our sources are UTF-8; the texts they give the model, the files and the
// incident lists must be Windows-1252: "exportación"_w.
inline std::string operator""_w(const char *utf8, size_t length)
{
    return utf8ToWin1252(std::string_view(utf8, length));
}

} // namespace dravel
