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
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no child named ") + name);
    return found;
}

} // namespace dravel::test
