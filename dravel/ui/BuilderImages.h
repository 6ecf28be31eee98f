#pragma once

#include <QIcon>
#include <QPixmap>

namespace dravel {

// The template builder's image list, 16 by 16, in its fixed order: actions
// and views refer to the images by these indexes.
enum class BuilderImage
{
    Save = 0,
    Open = 1,
    Exit = 2,
    MoveIn = 3,  // arrow pointing left: into the template
    MoveOut = 4, // arrow pointing right: out of the template
    Key = 5,
    New = 6,
    FilterAdd = 7,
    FilterRemove = 8,
    Edit = 9,
    Filter = 10,
};

QPixmap builderPixmap(BuilderImage image);
QIcon builderIcon(BuilderImage image);
// A larger picture for title bands, drawn like the 16 by 16 one.
QPixmap builderPixmap(BuilderImage image, int size);

} // namespace dravel
