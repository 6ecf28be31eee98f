#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace dravel {

// The background of the edit that has the focus, in every window.
inline const QColor editFocusColour{0xFF, 0xE9, 0x4A};
// The background of read-only edits.
inline const QColor readOnlyColour{0xCF, 0xCF, 0xCF};

// Sets the background of an edit; an unchanged colour sends no palette change.
inline void setBase(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    if (palette.color(QPalette::Base) == colour)
        return;
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

} // namespace dravel
