#pragma once

#include "codepage/UnknownCodePage.h"

#include <optional>
#include <string>
#include <string_view>

// Conversions between UTF-8 and the 8-bit (or wider) code pages that iconv
// knows by name, with one set of rules for both programs:
//
// - From UTF-8, a character the code page cannot hold becomes one "?", and so
//   does every byte that does not begin a well-formed UTF-8 character
//   (overlong forms, surrogates, beyond U+10FFFF, a sequence cut short): the
//   byte after it is read afresh, so a quote after a broken lead byte is
//   still a quote.
// - Into UTF-8, a byte (or sequence) the code page leaves undefined becomes
//   one "?".
// - Windows-1252 leaves five bytes without a character (0x81, 0x8D, 0x8F,
//   0x90, 0x9D). As Windows itself does, they stand for the C1 control of the
//   same number (U+0081...), both ways, so that every byte travels to UTF-8
//   and back. Whatever name Windows-1252 is given by (WINDOWS-1252, CP1252,
//   MS-ANSI); no other code page has the rule.
// - The ...Exactly forms give nothing instead of any "?".
// - A code page iconv does not know throws UnknownCodePage (an
//   std::invalid_argument); a failure of iconv itself throws std::system_error.
namespace codepage {

// Windows-1252: the texts of the library's model and files, and the display
// tool's log.
std::string utf8ToWin1252(std::string_view utf8);
std::optional<std::string> utf8ToWin1252Exactly(std::string_view utf8);
std::string win1252ToUtf8(std::string_view win1252);

// Any code page by its iconv name: the display's OEM code pages (CP850,
// CP437, ...), the database's column character sets.
void ensureKnown(const std::string &codePage);
std::string fromUtf8(std::string_view utf8, const std::string &codePage);
std::optional<std::string> fromUtf8Exactly(std::string_view utf8, const std::string &codePage);
std::string toUtf8(std::string_view bytes, const std::string &codePage);
std::optional<std::string> toUtf8Exactly(std::string_view bytes, const std::string &codePage);

} // namespace codepage
