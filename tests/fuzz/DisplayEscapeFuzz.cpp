// Feeds arbitrary bytes to the pole display's escape decoding, as a command
// text and as a "DEC.ini" whose [Commands] overrides are decoded in turn. A
// backslash and the two places after it make one byte; every other byte
// stands for itself.
#include "Vantrel.h"

#include <INIReader.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "display escape fuzz: %s\n", what);
        std::abort();
    }
}

size_t decodedLength(std::string_view text)
{
    size_t length = 0;
    for (size_t i = 0; i < text.size(); ++i, ++length)
        if (text[i] == '\\')
            i += 2;
    return length;
}

void decode(std::string_view text)
{
    std::string bytes = display::TVantrel::ConstructCommand(text);
    check(bytes.size() == decodedLength(text), "decoded length");
    if (text.find('\\') == std::string_view::npos)
        check(bytes == text, "plain text changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    decode(text);
    (void)display::TVantrel::HexToInt(text.c_str());

    INIReader ini(text.c_str(), text.size());
    display::TESCCommands commands;
    commands.IniFile = &ini;
    commands.LoadFromIni();
    for (const auto &[key, member] : display::TESCCommands::entries())
        decode(commands.*member);
    return 0;
}
