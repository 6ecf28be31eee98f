#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

class QWidget;

namespace shots {

// Each function builds its window(s) in a known state on sample data and
// saves PNG pictures into folder, under fixed names that the README shows.
void shootExportWindow(const QString &folder);
void shootTemplateBuilder(const QString &folder);
void shootDisplay(const QString &folder);

// Saves a grab of a shown, laid-out widget as folder/name.
void save(QWidget *widget, const QString &folder, const QString &name);

// A window's widget or action by its object name, as a user's tools find it.
template <class T> T *named(const QObject &window, const char *name)
{
    // By the object's C++ type rather than Qt's meta-object: some of the
    // builder's lists are template classes, which have no meta-object of
    // their own (findChild refuses them).
    for (QObject *object : window.findChildren<QObject *>(QString::fromLatin1(name)))
        if (T *found = dynamic_cast<T *>(object))
            return found;
    throw std::runtime_error(std::string("no child named ") + name);
}

} // namespace shots
