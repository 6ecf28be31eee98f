/*
 * Sets the names Qt uses for the program and its windows.
 */
#include "application.h"

#include <QApplication>

void prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Display"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(applicationTitle));
}
