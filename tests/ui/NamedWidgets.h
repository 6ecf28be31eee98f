#pragma once

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace dravel::test {

// A window's widget or action reached by its object name, as accessibility
// and test tools reach it. A missing one fails the test (the exception ends
// it rather than a null pointer ending the whole program).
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

} // namespace dravel::test
