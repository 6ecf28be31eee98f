#pragma once

#include <QColor>
#include <QString>

#include <exception>

class QFrame;
class QLabel;
class QWidget;

namespace dravel::mainlook {

// The export/import window's look, shared by the window and its filter area.

// The master list's and the filter area's background in either mode.
inline const QColor exportModeColour(240, 240, 240);
inline const QColor importModeColour(202, 198, 189);

// A frame named `name` painted with the title band's gradient.
QFrame *band(const char *name, QWidget *parent);
// The same gradient as a style sheet for the widget named `name`.
QString gradientSheet(const char *name);
QLabel *whiteLabel(const QString &text, QWidget *parent, bool bold = false);
// Greyed texts that stay readable on either mode's colour.
void readableWhenDisabled(QWidget *widget);

// A failure's message for a message box: the library's errors carry
// Windows-1252 texts, the others the system's own.
QString messageOf(const std::exception &failure);

} // namespace dravel::mainlook
