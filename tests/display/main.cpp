#include "Application.h"

#include <QApplication>

#include <codepage/Utf8Locale.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char *argv[])
{
    // Test discovery runs this program without the test's environment; windows must never
    // need a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Whatever locale the environment gives, as the programs do.
    codepage::useUtf8Locale();
    QApplication application(argc, argv);
    display::prepareApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
