#pragma once

#include <QAbstractItemView>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <functional>

namespace dravel {

// Drags between the template builder's lists carry their origin in MIME
// data: the window they started in and the list they came from, so a drop
// knows what it receives without looking at widgets, and drags from other
// windows or programs are refused.
namespace builderdrag {

inline const QString mimeType = QStringLiteral("application/x-dravel-builder-drag");

inline QMimeData *makeMimeData(const QString &window, const QString &kind)
{
    auto *data = new QMimeData;
    data->setData(mimeType, (window + '\n' + kind).toUtf8());
    return data;
}

// The list a drag came from, when it started in `window`; empty otherwise.
inline QString kindOf(const QMimeData *data, const QString &window)
{
    if (!data || !data->hasFormat(mimeType))
        return {};
    const QStringList parts = QString::fromUtf8(data->data(mimeType)).split('\n');
    return parts.size() == 2 && parts[0] == window ? parts[1] : QString();
}

} // namespace builderdrag

// A list view (View: QListWidget or QTreeWidget) whose drags carry builder
// MIME data and whose drops are decided by the window.
template <class View> class BuilderDragView : public View
{
public:
    using View::View;

    // Where drags of this list say they come from; empty: no drags start.
    QString windowToken;
    QString dragKind;
    // Whether a drag from `kind` may be dropped at pos (viewport coordinates).
    std::function<bool(const QString &kind, QPoint pos)> acceptsDrop;
    std::function<void(const QString &kind, QPoint pos)> dropped;
    // Where an accepted drop at pos lands, as a line between rows (viewport
    // coordinates); drawn while the drag hovers there. Unset: no line.
    std::function<QLine(const QString &kind, QPoint pos)> dropLine;

    // The line shown now; null while no accepted drag hovers.
    QLine shownDropLine() const { return m_dropLine; }

    void enableDragDrop(bool drags, bool drops)
    {
        this->setDragEnabled(drags);
        this->setAcceptDrops(drops);
        this->viewport()->setAcceptDrops(drops);
        this->setDropIndicatorShown(false);
        this->setDragDropMode(drags && drops ? QAbstractItemView::DragDrop
                              : drags        ? QAbstractItemView::DragOnly
                              : drops        ? QAbstractItemView::DropOnly
                                             : QAbstractItemView::NoDragDrop);
    }

    QMimeData *dragMimeData() const { return builderdrag::makeMimeData(windowToken, dragKind); }

protected:
    void startDrag(Qt::DropActions) override
    {
        if (dragKind.isEmpty())
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(dragMimeData());
        drag->exec(Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        event->setAccepted(!builderdrag::kindOf(event->mimeData(), windowToken).isEmpty());
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // The view's own handling scrolls the list while the drag is near
        // its edges (autoScroll), which a long list needs; whether the drop
        // is taken is decided here.
        View::dragMoveEvent(event);
        const QString kind = builderdrag::kindOf(event->mimeData(), windowToken);
        const QPoint pos = event->position().toPoint();
        if (!kind.isEmpty() && acceptsDrop && acceptsDrop(kind, pos)) {
            event->acceptProposedAction();
            showDropLine(dropLine ? dropLine(kind, pos) : QLine());
        } else {
            event->ignore();
            showDropLine(QLine());
        }
    }

    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        View::dragLeaveEvent(event);
        showDropLine(QLine());
    }

    void dropEvent(QDropEvent *event) override
    {
        showDropLine(QLine());
        this->stopAutoScroll();
        const QString kind = builderdrag::kindOf(event->mimeData(), windowToken);
        const QPoint pos = event->position().toPoint();
        if (kind.isEmpty() || !acceptsDrop || !acceptsDrop(kind, pos)) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        if (dropped)
            dropped(kind, pos);
    }

    void paintEvent(QPaintEvent *event) override
    {
        View::paintEvent(event);
        if (m_dropLine.isNull())
            return;
        QPainter painter(this->viewport());
        painter.setPen(QPen(this->palette().color(QPalette::Highlight), 2));
        painter.drawLine(m_dropLine);
    }

private:
    void showDropLine(QLine line)
    {
        if (line == m_dropLine)
            return;
        m_dropLine = line;
        this->viewport()->update();
    }

    QLine m_dropLine;
};

} // namespace dravel
