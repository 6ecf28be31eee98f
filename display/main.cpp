/*
 * Creates the application before the window and outside the try block, so that it still exists
 * when a std::exception from the window is shown in a message box; the exit code is 0 either way.
 */
#include "Application.h"
#include "MainForm.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

int main(int argc, char *argv[])
{
    const auto application = display::startApplication(argc, argv);
    display::prepareApplication();
    try {
        display::TMainForm mainForm;
        mainForm.show();
        application->exec();
    } catch (const std::exception &failure) {
        QMessageBox::critical(nullptr, QString::fromUtf8(display::applicationTitle),
                              QString::fromUtf8(failure.what()));
    }
    return 0;
}
