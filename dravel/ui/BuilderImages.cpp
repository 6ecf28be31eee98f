#include "BuilderImages.h"

#include <iterator>

namespace dravel {

namespace {

// Resource names in the order of BuilderImage.
const char *const imageNames[] = {
    "save", "open", "exit", "move-in", "move-out", "key",
    "new",  "filter-add", "filter-remove", "edit", "filter",
};
static_assert(std::size(imageNames) == std::size_t(BuilderImage::Filter) + 1);

QString resource(BuilderImage image, int size)
{
    return QStringLiteral(":/dravel/icons/builder-%1-%2.png")
        .arg(QLatin1String(imageNames[int(image)]))
        .arg(size);
}

} // namespace

QPixmap builderPixmap(BuilderImage image, int size)
{
    QPixmap exact(resource(image, size));
    if (!exact.isNull())
        return exact;
    // Sizes without a picture of their own come from the largest one.
    return QPixmap(resource(image, 32)).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap builderPixmap(BuilderImage image)
{
    return builderPixmap(image, 16);
}

QIcon builderIcon(BuilderImage image)
{
    return QIcon(builderPixmap(image));
}

} // namespace dravel
