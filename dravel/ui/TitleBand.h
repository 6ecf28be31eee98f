#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace dravel {

// The coloured band at the top of the library's windows: a horizontal
// gradient, an optional picture on the left and a white bold title.
class TitleBand : public QWidget
{
    Q_OBJECT
public:
    TitleBand(const QString &title, QColor from, QColor to, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setPicture(const QPixmap &picture);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QColor m_from;
    QColor m_to;
    QPixmap m_picture;
};

} // namespace dravel
