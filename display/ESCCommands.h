#pragma once

#include <array>
#include <string>
#include <utility>

class INIReader;

namespace display {

// The display's command texts in escape notation: a backslash followed by two hexadecimal
// digits stands for one byte, every other character for itself. They stay in that notation
// so that the component decodes them when it sends, overrides included.
class TESCCommands
{
public:
    TESCCommands() = default;

    // Replaces each text whose key the section "Commands" of IniFile holds. Keys are
    // matched without regard to letter case and values are taken raw (backslashes kept).
    // Does nothing while IniFile is null.
    void LoadFromIni();

    const INIReader *IniFile = nullptr; // not owned

    std::string CursorRight = "\\09";
    std::string CursorLeft = "\\08";
    std::string CursorUp = "\\1F\\0A";
    std::string CursorDown = "\\0A";
    std::string CursorMostRight = "\\1F\\0D";
    std::string CursorMostLeft = "\\0D";
    std::string CursorHome = "\\0B";
    std::string CursorBottom = "\\1FB";
    std::string CursorPosition = "\\1F\\24";
    std::string Clear = "\\0C";
    std::string ClearCursorLine = "\\18";
    std::string Blink = "\\1FE";
    std::string Initialize = "\\1B\\40";
    std::string SelectOverwriteMode = "\\1F\\01";
    std::string SelectVerticalScrollMode = "\\1F\\02";
    std::string SelectHorizontalScrollMode = "\\1F\\03";
    std::string SelfTest = "\\1F\\40";
    std::string DisplayTime = "\\1FT";
    std::string DisplayTimeContinuously = "\\1FU";

    using Entry = std::pair<const char *, std::string TESCCommands::*>;
    // Every INI key with the text it sets, in declaration order.
    static const std::array<Entry, 19> &entries();
};

} // namespace display
