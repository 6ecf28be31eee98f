/*
 * Packs a text as a counted value into the caller's buffer, which must have room for two bytes
 * more than the text. A text over the limit throws before the buffer is touched.
 */
#include "VaryingText.h"

#include "CodePage.h"
#include "Error.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace dravel::db {

void checkVaryingLength(size_t bytes)
{
    if (bytes > maxVaryingLength)
        throw Error("Texto demasiado largo para un par\xE1metro (" + std::to_string(bytes) +
                    " bytes; como mucho " + std::to_string(maxVaryingLength) +
                    " fuera de un BLOB)");
}

void packVarying(unsigned char *at, std::string_view text)
{
    checkVaryingLength(text.size());
    // The cast cannot wrap: the check above has held the size to 32765, and 16 bits reach 65535.
    auto length = static_cast<uint16_t>(text.size());
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, text.data(), text.size());
}

} // namespace dravel::db
