#pragma once

#include "model/Progress.h"

#include <QIcon>

namespace dravel {

// The pictures of the export/import window, loaded from the library's own
// resources so that they look the same under every style and icon theme.
namespace icons {

// The incident list's icon of an incident kind; a null icon for a plain row.
QIcon incident(IncidentKind kind);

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
