#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>

namespace display {

// Paints the character cells of a pole display, light characters on a dark glass, with the
// cursor as a bar under its cell.
class ScreenView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cellWidth = 22;
    static constexpr int cellHeight = 28;
    static constexpr int marginX = 12;
    static constexpr int marginY = 6;

    ScreenView(int columns, int rows, QWidget *parent = nullptr);

    // One text per row; characters beyond the columns are not shown.
    void setLines(const QStringList &lines);
    // Column and row counted from 0; outside the cells hides the cursor.
    void setCursor(QPoint cell);
    // Off during the dark half of a blink.
    void setTextVisible(bool visible);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_columns;
    int m_rows;
    QStringList m_lines;
    QPoint m_cursor;
    bool m_textVisible = true;
};

} // namespace display
