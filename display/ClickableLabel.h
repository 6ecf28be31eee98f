#pragma once

#include <QLabel>

namespace display {

// A label that acts on a click, like a link without rich text.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace display
