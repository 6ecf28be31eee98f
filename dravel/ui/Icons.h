#pragma once

#include <QIcon>

class QPainter;

namespace dravel {

// The pictures of the export/import window, drawn here so that they look the
// same under every style and icon theme.
namespace icons {

// The incident list's icons by incident kind (0 information, 1 problem or
// cancellation, 2 result file written, 3 data file loaded, 4 transaction
// started, 5 transaction finished); a null icon for any other kind.
QIcon incident(int kind);

// The actions' 22-pixel icons.
enum class Action
{
    Validate,
    Export,
    Import,
    Exit
};
QIcon action(Action which);

// The window's icon and the title band's picture.
QIcon window();

// A sheet of paper with a folded corner on a 16 by 16 grid, outlined in
// `outline`; the template builder's pictures draw on it too.
void sheet(QPainter &p, const QColor &outline);

} // namespace icons
} // namespace dravel
