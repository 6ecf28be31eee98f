/*
 * Paints a band with a left-to-right gradient, an optional picture and the title, and tells
 * layouts how large it should be. The size hint and the painting rest on the same margin and
 * picture, so change their arithmetic together.
 */
#include "TitleBand.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace dravel {

namespace {
constexpr int margin = 8;
}

TitleBand::TitleBand(const QString &title, QColor from, QColor to, QWidget *parent)
    : QWidget(parent), m_title(title), m_from(from), m_to(to)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    setFont(bold);
}

void TitleBand::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // The hint depends on the picture, so the layout must ask again; a repaint alone would keep
    // the old height.
    updateGeometry();
    update();
}

QSize TitleBand::sizeHint() const
{
    const int textHeight = fontMetrics().height();
    // The taller of text and picture decides: 20 and 32 pixels give 32 + 16 = 48.
    const int height = std::max(textHeight, m_picture.height()) + 2 * margin;
    return {fontMetrics().horizontalAdvance(m_title) + m_picture.width() + 4 * margin, height};
}

void TitleBand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    painter.fillRect(rect(), gradient);
    int x = margin;
    if (!m_picture.isNull()) {
        painter.drawPixmap(x, (height() - m_picture.height()) / 2, m_picture);
        x += m_picture.width() + margin;
    }
    painter.setPen(Qt::white);
    painter.drawText(QRect(x, 0, width() - x - margin, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_title);
}

} // namespace dravel
