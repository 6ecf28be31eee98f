#pragma once

#include <cstddef>
#include <string_view>

namespace dravel::db {

// The most bytes a VARCHAR value of a message carries. Its length travels
// in 16 bits, and the server takes no longer VARCHAR.
constexpr unsigned maxVaryingLength = 32765;

// Throws dravel::Error, before anything is sent, when a text of `bytes`
// bytes cannot travel as a VARCHAR parameter (it would arrive cut).
void checkVaryingLength(size_t bytes);

// Writes `text` as a VARCHAR value at `at`: its length in 16 bits, then its
// bytes. Every statement path packs its texts here, behind the one guard.
void packVarying(unsigned char *at, std::string_view text);

} // namespace dravel::db
