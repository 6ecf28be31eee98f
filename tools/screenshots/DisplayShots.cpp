#include "Shots.h"

#include "DisplaySimulator.h"
#include "MainForm.h"
#include "PortComboBox.h"
#include "Vantrel.h"
#include "VistaPaths.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace shots {

namespace {

// Lets the simulator read what the window sent, for at most a few seconds.
bool waitForScreen(const display::TMainForm &form, const QString &bottomLine)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (form.Simulador->lineText(1).trimmed() == bottomLine)
            return true;
    }
    return false;
}

} // namespace

void shootDisplay(const QString &folder)
{
    // A data folder of its own: no DEC.ini of this machine, no log left behind.
    QTemporaryDir data;
    qputenv(display::dataDirEnvironmentVariable, data.path().toLocal8Bit());
    display::TMainForm form(nullptr, nullptr,
                            std::make_unique<display::TVantrel>(display::TVistaPaths()));
    form.show();

    form.CBPort->setCurrentIndex(form.CBPort->findText(display::simulatorPortName));
    form.botonInitPortClick();
    form.EditMessage->setText(QStringLiteral("   ¡Buenos días!"));
    form.botonSendMsgClick();
    form.EditCursorX->setValue(1);
    form.EditCursorY->setValue(2);
    form.botonSetCursorClick();
    const QString total = QStringLiteral("Total EUR     12,50");
    form.EditMessage->setText(total);
    form.botonSendMsgClick();
    if (!waitForScreen(form, total))
        std::fprintf(stderr, "screenshots: the display simulator did not show the text\n");
    save(&form, folder, QStringLiteral("display-simulator.png"));
}

} // namespace shots
