#pragma once

#include <string>
#include <string_view>

namespace display {

// Bytes as upper-case hexadecimal pairs separated by blanks ("1F 24 14 02"); no bytes give
// an empty text.
std::string hexText(std::string_view bytes);

} // namespace display
