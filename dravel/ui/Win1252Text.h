#pragma once

#include "db/CodePage.h"

#include <QString>

#include <string>

namespace dravel {

// The model's texts are Windows-1252 bytes; Qt's are Unicode.
inline QString toQString(const std::string &win1252)
{
    return QString::fromStdString(win1252ToUtf8(win1252));
}

inline std::string fromQString(const QString &text)
{
    return utf8ToWin1252(text.toStdString());
}

} // namespace dravel
