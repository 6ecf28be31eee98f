/*
 * The first character is checked apart: "A$1" passes, while "1A", "_A" and an empty name fail.
 */
#include "Identifier.h"

#include <algorithm>
#include <cctype>

namespace dravel {

bool isPlainIdentifier(std::string_view name)
{
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    });
}

} // namespace dravel
