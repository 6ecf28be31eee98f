#pragma once

#include <QIcon>

namespace dravel {

// The pictures of the export/import window, loaded from the library's own
// resources so that they look the same under every style and icon theme.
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

// An icon made of the resource pictures `name`-<size>.png, one per size.
QIcon fromResources(const QString &name, std::initializer_list<int> sizes);

} // namespace icons
} // namespace dravel
