/*
 * Builds the text in one pass, taking two digits per byte from a table.
 */
#include "HexText.h"

namespace display {

std::string hexText(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Unsigned, so byte 0x9C indexes digits 9 and 12, not a negative place.
        const auto value = static_cast<unsigned char>(c);
        if (!text.empty())
            text += ' ';
        text += digits[value >> 4];
        text += digits[value & 0x0F];
    }
    return text;
}

} // namespace display
