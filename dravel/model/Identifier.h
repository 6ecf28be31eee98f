#pragma once

#include <string_view>

namespace dravel {

// A name that may go into SQL unquoted: a letter, then letters, digits, "_"
// and "$". Anything else (spaces, quotes, operators, comments) is refused
// before it reaches a statement.
bool isPlainIdentifier(std::string_view name);

} // namespace dravel
