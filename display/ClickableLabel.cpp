#include "ClickableLabel.h"

#include <QMouseEvent>

namespace display {

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the label is the user changing their mind.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace display
