#pragma once

#include <QString>

#include <optional>

namespace dravel {

// Booleans in the INI files a person edits by hand: "0"/"1", "true"/"false"
// and "yes"/"no" in any letter case (surrounding blanks ignored); anything
// else is no boolean at all.
std::optional<bool> readIniBoolean(const QString &text);

// The text for value in the form `previous` already uses ("NO" gives "YES",
// "0" gives "1", "False" gives "True"), so that a file keeps its spelling;
// "true"/"false" when previous is no boolean.
QString writeIniBoolean(bool value, const QString &previous);

} // namespace dravel
