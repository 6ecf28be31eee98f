#pragma once

#include <string>
#include <string_view>

namespace dravel {

// Conversions between the Windows-1252 bytes of the model and files and the
// UTF-8 that the database connection and Qt speak. Characters that
// Windows-1252 cannot hold become "?", as the data file writer substitutes.
std::string utf8ToWin1252(std::string_view utf8);
std::string win1252ToUtf8(std::string_view win1252);

// Our sources are UTF-8; the texts they give the model, the files and the
// incident lists must be Windows-1252: "exportación"_w.
inline std::string operator""_w(const char *utf8, size_t length)
{
    return utf8ToWin1252(std::string_view(utf8, length));
}

} // namespace dravel
