/*
 * Keeps the lines, cursor and text visibility a caller last set and repaints the whole fixed-size
 * widget from them. The setters only store a value and schedule a repaint through update(), so
 * several calls in a row can end in one paintEvent.
 */
#include "ScreenView.h"

#include <QFontDatabase>
#include <QPainter>

namespace display {

namespace {

const QColor glass(0x0C, 0x12, 0x0E);
const QColor unlitCell(0x16, 0x22, 0x1A);
const QColor lit(0x40, 0xE0, 0x70);

} // namespace

ScreenView::ScreenView(int columns, int rows, QWidget *parent)
    : QWidget(parent), m_columns(columns), m_rows(rows)
{
    setObjectName("ScreenView");
    // sizeHint reads m_columns and m_rows, which the initializer list has already set; 20 by 2
    // cells give 464 by 68 pixels.
    setFixedSize(sizeHint());
    QFont cells = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    cells.setPixelSize(20);
    cells.setBold(true);
    setFont(cells);
}

QSize ScreenView::sizeHint() const
{
    return {m_columns * cellWidth + 2 * marginX, m_rows * cellHeight + 2 * marginY};
}

void ScreenView::setLines(const QStringList &lines)
{
    m_lines = lines;
    update();
}

void ScreenView::setCursor(QPoint cell)
{
    m_cursor = cell;
    update();
}

void ScreenView::setTextVisible(bool visible)
{
    m_textVisible = visible;
    update();
}

void ScreenView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), glass);
    painter.setPen(lit);
    for (int row = 0; row < m_rows; ++row) {
        // Rows without a text still get their unlit cells.
        const QString line = row < m_lines.size() ? m_lines[row] : QString();
        for (int column = 0; column < m_columns; ++column) {
            const QRect cell(marginX + column * cellWidth + 1, marginY + row * cellHeight + 1,
                             cellWidth - 2, cellHeight - 2);
            painter.fillRect(cell, unlitCell);
            if (m_textVisible && column < line.size())
                painter.drawText(cell, Qt::AlignCenter, line.mid(column, 1));
            // Tested apart from m_textVisible, so the cursor bar stays lit while blinking text is
            // dark.
            if (QPoint(column, row) == m_cursor)
                painter.fillRect(cell.left() + 2, cell.bottom() - 2, cell.width() - 4, 2, lit);
        }
    }
}

} // namespace display
