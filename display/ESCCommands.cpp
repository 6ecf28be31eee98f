/*
 * Replaces the built-in command texts with those of an INI section. One table pairs each key with
 * a pointer to the member it sets, and LoadFromIni() walks that table, so a new command needs a
 * member and a row. IniFile must be set before loading; the texts are stored as read, with their
 * escapes undecoded.
 */
#include "ESCCommands.h"

#include <INIReader.h>

namespace display {

namespace {

constexpr char sectionName[] = "Commands";

} // namespace

// The size 19 also stands in the header and must match the rows: with fewer rows the rest would
// hold null keys.
const std::array<TESCCommands::Entry, 19> &TESCCommands::entries()
{
    static const std::array<Entry, 19> table{{
        {"CursorRight", &TESCCommands::CursorRight},
        {"CursorLeft", &TESCCommands::CursorLeft},
        {"CursorUp", &TESCCommands::CursorUp},
        {"CursorDown", &TESCCommands::CursorDown},
        {"CursorMostRight", &TESCCommands::CursorMostRight},
        {"CursorMostLeft", &TESCCommands::CursorMostLeft},
        {"CursorHome", &TESCCommands::CursorHome},
        {"CursorBottom", &TESCCommands::CursorBottom},
        {"CursorPosition", &TESCCommands::CursorPosition},
        {"Clear", &TESCCommands::Clear},
        {"ClearCursorLine", &TESCCommands::ClearCursorLine},
        {"Blink", &TESCCommands::Blink},
        {"Initialize", &TESCCommands::Initialize},
        {"SelectOverwriteMode", &TESCCommands::SelectOverwriteMode},
        {"SelectVerticalScrollMode", &TESCCommands::SelectVerticalScrollMode},
        {"SelectHorizontalScrollMode", &TESCCommands::SelectHorizontalScrollMode},
        {"SelfTest", &TESCCommands::SelfTest},
        {"DisplayTime", &TESCCommands::DisplayTime},
        {"DisplayTimeContinuously", &TESCCommands::DisplayTimeContinuously},
    }};
    return table;
}

void TESCCommands::LoadFromIni()
{
    if (!IniFile)
        return;
    // Get() returns its last argument when the key is missing, so a text without an override keeps
    // its current value.
    for (const auto &[key, text] : entries()) {
        std::string value = IniFile->Get(sectionName, key, this->*text);
        // INIReader joins a repeated key and indented continuation lines with "\n"; the
        // Windows reader takes the first line only, and so does the display's table.
        if (const auto lineEnd = value.find('\n'); lineEnd != std::string::npos)
            value.erase(lineEnd);
        this->*text = std::move(value);
    }
}

} // namespace display
