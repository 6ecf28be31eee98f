#include "BuilderImages.h"

#include "Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace dravel {

namespace {

// Every image is drawn on a 16 by 16 grid; larger sizes scale the painter.
void drawKey(QPainter &p)
{
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    p.setBrush(QColor(0xF0, 0xC0, 0x20));
    p.drawEllipse(QRectF(1, 5, 6, 6));
    p.drawRect(QRectF(6.5, 7, 8, 2));
    p.drawRect(QRectF(11, 9, 1.5, 2.5));
    p.drawRect(QRectF(13, 9, 1.5, 3.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2.5, 7, 2, 2));
}

void drawArrow(QPainter &p, bool left)
{
    QPainterPath path;
    if (left) {
        path.moveTo(1, 8);
        path.lineTo(8, 1.5);
        path.lineTo(8, 5);
        path.lineTo(15, 5);
        path.lineTo(15, 11);
        path.lineTo(8, 11);
        path.lineTo(8, 14.5);
    } else {
        path.moveTo(15, 8);
        path.lineTo(8, 1.5);
        path.lineTo(8, 5);
        path.lineTo(1, 5);
        path.lineTo(1, 11);
        path.lineTo(8, 11);
        path.lineTo(8, 14.5);
    }
    path.closeSubpath();
    p.setPen(QPen(QColor(0x10, 0x50, 0x10), 1));
    p.setBrush(QColor(0x30, 0xB0, 0x30));
    p.drawPath(path);
}

void drawPage(QPainter &p)
{
    icons::sheet(p, QColor(0x50, 0x50, 0x50));
}

void drawFunnel(QPainter &p)
{
    QPainterPath funnel;
    funnel.moveTo(1, 2);
    funnel.lineTo(12, 2);
    funnel.lineTo(8, 8);
    funnel.lineTo(8, 14);
    funnel.lineTo(5, 12);
    funnel.lineTo(5, 8);
    funnel.closeSubpath();
    p.setPen(QPen(QColor(0x20, 0x30, 0x70), 1));
    p.setBrush(QColor(0x60, 0x90, 0xE0));
    p.drawPath(funnel);
}

void drawSign(QPainter &p, bool plus)
{
    p.setPen(QPen(plus ? QColor(0x00, 0x90, 0x00) : QColor(0xD0, 0x00, 0x00), 2.2));
    p.drawLine(QLineF(10, 12, 15.5, 12));
    if (plus)
        p.drawLine(QLineF(12.75, 9.25, 12.75, 14.75));
}

void drawImage(QPainter &p, BuilderImage image)
{
    switch (image) {
    case BuilderImage::Save:
        p.setPen(QPen(QColor(0x20, 0x20, 0x60), 1));
        p.setBrush(QColor(0x40, 0x60, 0xC0));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(QRectF(4, 9.5, 8, 5));
        break;
    case BuilderImage::Open:
        p.setPen(QPen(QColor(0x80, 0x60, 0x10), 1));
        p.setBrush(QColor(0xE8, 0xC0, 0x50));
        p.drawRect(QRectF(1.5, 3.5, 12, 10));
        p.setBrush(QColor(0xF8, 0xDC, 0x80));
        p.drawPolygon(QPolygonF({{1.5, 13.5}, {4.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}}));
        break;
    case BuilderImage::Exit:
        p.setPen(QPen(QColor(0x50, 0x30, 0x10), 1));
        p.setBrush(QColor(0xA0, 0x70, 0x40));
        p.drawRect(QRectF(2.5, 1.5, 8, 13));
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
        p.drawLine(QLineF(7, 8, 15, 8));
        p.drawLine(QLineF(12, 5, 15, 8));
        p.drawLine(QLineF(12, 11, 15, 8));
        break;
    case BuilderImage::MoveIn:
    case BuilderImage::MoveOut:
        drawArrow(p, image == BuilderImage::MoveIn);
        break;
    case BuilderImage::Key:
        drawKey(p);
        break;
    case BuilderImage::New:
        drawPage(p);
        p.setPen(QPen(QColor(0xE0, 0xA0, 0x00), 1.5));
        p.drawLine(QLineF(11, 10, 15, 14));
        p.drawLine(QLineF(11, 14, 15, 10));
        break;
    case BuilderImage::FilterAdd:
    case BuilderImage::FilterRemove:
        drawFunnel(p);
        drawSign(p, image == BuilderImage::FilterAdd);
        break;
    case BuilderImage::Edit:
        drawPage(p);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(QColor(0xF0, 0xB0, 0x30));
        p.drawPolygon(QPolygonF({{6, 13}, {7, 10}, {14, 3}, {16, 5}, {9, 12}}));
        break;
    case BuilderImage::Filter:
        drawFunnel(p);
        break;
    }
}

} // namespace

QPixmap builderPixmap(BuilderImage image, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    drawImage(painter, image);
    return pixmap;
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
