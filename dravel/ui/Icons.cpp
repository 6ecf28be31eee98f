#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace dravel::icons {

namespace {

const QColor infoBlue(33, 102, 187);
const QColor problemRed(200, 40, 40);
const QColor fileGreen(30, 140, 60);
const QColor loadOrange(222, 132, 20);
const QColor darkGrey(60, 60, 60);

// Paints on a transparent square of `size` pixels whose coordinates run
// from 0 to 16, so one drawing serves every size.
QPixmap drawn(int size, const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    paint(painter);
    return pixmap;
}

QIcon icon(const std::function<void(QPainter &)> &paint, std::initializer_list<int> sizes)
{
    QIcon result;
    for (int size : sizes)
        result.addPixmap(drawn(size, paint));
    return result;
}

void disc(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
}

void glyph(QPainter &p, const QString &text, const QColor &color)
{
    QFont font;
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}


// An arrow from `from` to `to`, thick, with its head at `to`.
void arrow(QPainter &p, QPointF from, QPointF to, const QColor &color)
{
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    QLineF shaft(to, from);
    QLineF left = shaft;
    left.setLength(4.5);
    left.setAngle(shaft.angle() + 40);
    QLineF right = shaft;
    right.setLength(4.5);
    right.setAngle(shaft.angle() - 40);
    p.drawLine(left);
    p.drawLine(right);
}

void tick(QPainter &p, const QColor &color, qreal width)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(3.5, 8.5);
    path.lineTo(6.8, 11.8);
    path.lineTo(12.8, 4.5);
    p.drawPath(path);
}

// A database cylinder, the transaction icons' base.
void cylinder(QPainter &p, const QColor &color)
{
    p.setPen(QPen(color.darker(140), 1));
    p.setBrush(color);
    p.drawRect(QRectF(2.5, 3.5, 11, 10));
    p.drawEllipse(QRectF(2.5, 11, 11, 4));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(3, 4, 10, 9.5));
    p.setPen(QPen(color.darker(140), 1));
    p.setBrush(color.lighter(130));
    p.drawEllipse(QRectF(2.5, 1.5, 11, 4));
}

} // namespace

QIcon incident(int kind)
{
    switch (kind) {
    case 0:
        return icon(
            [](QPainter &p) {
                disc(p, infoBlue);
                glyph(p, "i", Qt::white);
            },
            {16, 32});
    case 1:
        return icon(
            [](QPainter &p) {
                QPainterPath triangle;
                triangle.moveTo(8, 0.8);
                triangle.lineTo(15.4, 14.8);
                triangle.lineTo(0.6, 14.8);
                triangle.closeSubpath();
                p.setPen(Qt::NoPen);
                p.setBrush(problemRed);
                p.drawPath(triangle);
                p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(8, 5.5), QPointF(8, 10));
                p.drawPoint(QPointF(8, 12.8));
            },
            {16, 32});
    case 2:
        return icon(
            [](QPainter &p) {
                sheet(p, darkGrey);
                arrow(p, QPointF(8, 6), QPointF(8, 13), fileGreen);
            },
            {16, 32});
    case 3:
        return icon(
            [](QPainter &p) {
                sheet(p, darkGrey);
                arrow(p, QPointF(8, 13), QPointF(8, 6), loadOrange);
            },
            {16, 32});
    case 4:
        return icon(
            [](QPainter &p) {
                cylinder(p, QColor(120, 160, 210));
                p.setPen(Qt::NoPen);
                p.setBrush(fileGreen);
                QPolygonF play({QPointF(6, 6.5), QPointF(12, 9.5), QPointF(6, 12.5)});
                p.drawPolygon(play);
            },
            {16, 32});
    case 5:
        return icon(
            [](QPainter &p) {
                cylinder(p, QColor(120, 160, 210));
                p.translate(2, 3);
                p.scale(0.8, 0.8);
                tick(p, fileGreen.darker(120), 3);
            },
            {16, 32});
    default:
        return {};
    }
}

QIcon action(Action which)
{
    switch (which) {
    case Action::Validate:
        return icon([](QPainter &p) { tick(p, fileGreen, 2.6); }, {22, 44});
    case Action::Export:
        return icon(
            [](QPainter &p) {
                cylinder(p, QColor(120, 160, 210));
                arrow(p, QPointF(7, 9), QPointF(15, 9), fileGreen);
            },
            {22, 44});
    case Action::Import:
        return icon(
            [](QPainter &p) {
                cylinder(p, QColor(120, 160, 210));
                arrow(p, QPointF(15.5, 9), QPointF(8.5, 9), loadOrange);
            },
            {22, 44});
    case Action::Exit:
        return icon(
            [](QPainter &p) {
                // A door left ajar with an arrow going out.
                p.setPen(QPen(darkGrey, 1.2));
                p.setBrush(QColor(150, 110, 70));
                p.drawRect(QRectF(2, 1.5, 8, 13));
                p.setBrush(QColor(110, 75, 45));
                QPolygonF leaf(
                    {QPointF(2, 1.5), QPointF(6.5, 3), QPointF(6.5, 16), QPointF(2, 14.5)});
                p.drawPolygon(leaf);
                arrow(p, QPointF(9, 8), QPointF(15.5, 8), problemRed);
            },
            {22, 44});
    }
    return {};
}

QIcon window()
{
    return icon(
        [](QPainter &p) {
            cylinder(p, QColor(230, 235, 245));
            arrow(p, QPointF(5, 9), QPointF(11.5, 9), QColor(255, 200, 40));
        },
        {16, 22, 32, 48});
}

void sheet(QPainter &p, const QColor &outline)
{
    QPainterPath path;
    path.moveTo(3, 1);
    path.lineTo(10, 1);
    path.lineTo(13, 4);
    path.lineTo(13, 15);
    path.lineTo(3, 15);
    path.closeSubpath();
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(QPointF(10, 1), QPointF(10, 4));
    p.drawLine(QPointF(10, 4), QPointF(13, 4));
}

} // namespace dravel::icons
