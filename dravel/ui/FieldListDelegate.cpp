/*
 * Paints list entries entirely by hand, from background to text, and enlarges the size hint so
 * that the image column and a minimum row height fit.
 */
#include "FieldListDelegate.h"

#include "BuilderImages.h"

#include <QPainter>

#include <algorithm>

namespace dravel {

namespace {
const QColor keyTextColour(0xFF, 0x00, 0x00);
}

void FieldListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    // Disabled takes precedence over active and inactive, so a disabled list looks the same
    // whether or not its window is active.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : option.state & QStyle::State_Active   ? QPalette::Active
                                                                               : QPalette::Inactive;
    const QPalette &palette = option.palette;
    painter->fillRect(option.rect,
                      palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    QColor text = palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    if (index.data(primaryKeyRole).toBool()) {
        painter->drawPixmap(option.rect.left() + 2, option.rect.top(),
                            builderPixmap(BuilderImage::Key));
        text = keyTextColour;
    }
    painter->setPen(text);
    // The 20 pixels leave room for the key image drawn at 2, so texts line up with or without it.
    painter->drawText(option.rect.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
}

QSize FieldListDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The extra width matches the text offset in paint: a hint of 60 by 14 becomes 80 by 17.
    return {size.width() + 20, std::max(size.height(), 17)};
}

} // namespace dravel
