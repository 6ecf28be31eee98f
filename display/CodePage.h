#pragma once

#include <string>
#include <string_view>

namespace display {

namespace CodePage {

// Throws std::invalid_argument when iconv does not know the code page.
void ensureKnown(const std::string &codePage);

// Converts UTF-8 text to an 8-bit code page. A character the code page cannot hold, and
// every malformed UTF-8 sequence, becomes "?", so every text yields bytes.
// Throws std::invalid_argument when iconv does not know the code page.
std::string fromUtf8(std::string_view utf8, const std::string &codePage);

// Converts text of an 8-bit code page to UTF-8; a byte the code page leaves undefined
// becomes "?". Throws std::invalid_argument when iconv does not know the code page.
std::string toUtf8(std::string_view bytes, const std::string &codePage);

} // namespace CodePage

} // namespace display
