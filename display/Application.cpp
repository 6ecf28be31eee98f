#include "Application.h"

#include <QApplication>

namespace display {

void prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Display"));
    // No display name: Qt would append it to every window title ("Display — Vantrel Test").
    // The application title goes to the error boxes' captions instead.
}

} // namespace display
