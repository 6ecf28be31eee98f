#pragma once

#include <QStyledItemDelegate>

namespace dravel {

// Draws the entries of the builder's field list: key fields (the item data
// `primaryKeyRole` true) with the key image and in red, also when selected;
// every text 20 pixels from the left.
class FieldListDelegate : public QStyledItemDelegate
{
public:
    static constexpr int primaryKeyRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace dravel
