#include "Application.h"

#include <QApplication>

namespace display {

void prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Display"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(applicationTitle));
}

} // namespace display
