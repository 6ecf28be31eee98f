/*
 * Drives the main window with simulated mouse clicks and key presses and checks what leaves it:
 * bytes on the line, widget texts, log lines and error prompts. Each window test gets a fresh
 * TMainForm over a temporary data folder, with a recording object in place of modal boxes. Where
 * bytes must arrive somewhere, the port is first opened on a pseudo-terminal or on the window's
 * own simulator; with the port closed, a command button leaves a log line or a prompt instead. The
 * about box is tested alone, with a callback that stores the address it would open.
 */
#include "MainForm.h"
#include "Application.h"
#include "ClickableLabel.h"
#include "DisplaySimulator.h"
#include "ElidedLabel.h"
#include "FAbout.h"
#include "Fixtures.h"
#include "PortComboBox.h"
#include "Prompts.h"
#include "ScreenModel.h"
#include "Vantrel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace display;

using test::bytes;
using test::hex;

namespace {

// Answers every prompt at once and remembers what was asked.
class RecordingPrompts : public Prompts
{
public:
    struct Error
    {
        QString caption;
        QString message;
    };

    // Returns at once, so the click that led to the error comes back to the test instead of
    // waiting in a modal box.
    void showError(QWidget *, const QString &caption, const QString &message) override
    {
        errors.push_back({caption, message});
    }
    // The dialog is never run: its title and class are noted and the caller is told it was
    // accepted. The class name comes from the meta-object, so it is that of the actual type with
    // its namespace, as in "display::TFAbout".
    int execDialog(QDialog &dialog) override
    {
        dialogs.push_back(dialog.windowTitle());
        dialogClasses.push_back(dialog.metaObject()->className());
        return QDialog::Accepted;
    }

    std::vector<Error> errors;
    QStringList dialogs;
    QStringList dialogClasses;
};

class MainFormTest : public ::testing::Test
{
protected:
    // A fatal failure in here makes GoogleTest skip the test body, so no test runs against a
    // window that was never shown. The form keeps a pointer to `prompts`, which must therefore
    // outlive it, and takes ownership of the TVantrel.
    void SetUp() override
    {
        form = std::make_unique<TMainForm>(nullptr, &prompts,
                                           std::make_unique<TVantrel>(folder.paths()));
        std::filesystem::create_directory(deviceFolder());
        form->setDeviceFolder(deviceFolder());
        form->show();
        // Clicks and focus changes are only meaningful on a window that is on the screen, so this
        // waits for it to be exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // An empty stand-in for /dev, so that the port list does not depend on the machine.
    std::string deviceFolder() const { return folder.filePath("dev"); }

    // Keeps the order of the box, so comparisons check the order of the entries as well as their
    // presence.
    QStringList portItems() const
    {
        QStringList items;
        for (int i = 0; i < form->CBPort->count(); ++i)
            items << form->CBPort->itemText(i);
        return items;
    }

    // Types the pty's path into the port box, as a user names a device, and opens it.
    void openPort()
    {
        // The box starts with "COM1" in it and key clicks add to the text that is there, so it has
        // to be emptied before the path is typed.
        form->CBPort->lineEdit()->clear();
        QTest::keyClicks(form->CBPort->lineEdit(), QString::fromStdString(pty.slavePath()));
        click(form->botonInitPort);
        // A failed ASSERT leaves only this helper; the test that called it goes on. The log is
        // printed with the failure because it holds the reason an open was refused.
        ASSERT_TRUE(form->Vantrel->PortHandle.isValid()) << folder.log().value_or("");
    }

    // Needs an open port, since sentBy sends its end marker through the same component. The result
    // is in hex, so a mismatch in control bytes can be read in the failure message.
    std::string sentByClicking(QPushButton *button)
    {
        return hex(test::sentBy(*form->Vantrel, pty, [&] { click(button); }));
    }

    // Members are destroyed from the last to the first, so the form goes before the prompts,
    // terminal and folder that it uses. Keep `form` last.
    test::DataFolder folder;
    test::Pty pty;
    RecordingPrompts prompts;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormTest, StartsWithItsInitialValues)
{
    EXPECT_EQ(form->CBPort->currentText(), "COM1");
    // The device folder is empty here, so only the fixed entries may appear.
    EXPECT_EQ(portItems(), QStringList({"COM1", "COM2", "COM3", "COM4", "Simulador"}));
    EXPECT_EQ(form->LabelEnviado->fullText(), "Enviado: -");
    EXPECT_TRUE(form->CBPort->isEditable());
    EXPECT_EQ(form->Vantrel->Port, "COM1");
    // A port name is preset, but nothing is opened until the user asks for it.
    EXPECT_FALSE(form->Vantrel->PortHandle.isValid());

    struct SpinCase
    {
        QSpinBox *spin;
        int value, minimum, maximum;
    };
    // The code limits 48 and 68 are the character codes of '0' and 'D'. The value is sent as that
    // very byte: the initial 55 goes out as 0x37, the character '7'.
    const SpinCase spins[] = {{form->EditMode, 1, 0, 8},
                              {form->EditCode, 55, 48, 68},
                              {form->EditCursorX, 1, 1, 20},
                              {form->EditCursorY, 1, 1, 2}};
    for (const auto &[spin, value, minimum, maximum] : spins) {
        // Adds the name of the spin box to a failure, since the expectations are the same for
        // every row.
        SCOPED_TRACE(spin->objectName().toStdString());
        EXPECT_EQ(spin->value(), value);
        EXPECT_EQ(spin->minimum(), minimum);
        EXPECT_EQ(spin->maximum(), maximum);
    }
    EXPECT_TRUE(form->EditMessage->text().isEmpty());
    EXPECT_EQ(form->Hora->displayFormat(), "HH:mm:ss");
    EXPECT_EQ(form->TimerHora->interval(), 1000);
    EXPECT_TRUE(form->TimerHora->isActive());
    EXPECT_EQ(form->Acercade1->text(), "Acerca de ...");
}

TEST_F(MainFormTest, CursorBoundsComeFromTheDisplaySize)
{
    auto vantrel = std::make_unique<TVantrel>(folder.paths());
    // This window is never shown: the limits must already hold after construction.
    TMainForm other(nullptr, &prompts, std::move(vantrel));
    // Read through the form, because the local pointer is null after the move. Comparing with
    // ColCount and RowCount, not with 20 and 2, ties the limits to the component's own size.
    EXPECT_EQ(other.EditCursorX->maximum(), static_cast<int>(other.Vantrel->ColCount));
    EXPECT_EQ(other.EditCursorY->maximum(), static_cast<int>(other.Vantrel->RowCount));
}

TEST_F(MainFormTest, ControlsHaveTheirCaptionsAndPlaces)
{
    // `name` is the Qt object name that findChild looks up, so renaming a widget's object breaks
    // its row. `rect` is x, y, width and height within the parent.
    struct Place
    {
        const char *name;
        QString caption;
        QRect rect;
    };
    const Place places[] = {
        {"botonClear", "Clear ...", {25, 24, 75, 25}},
        {"botonSelfTest", "Self Test ...", {105, 24, 75, 25}},
        {"botonInit", "Init ...", {185, 24, 75, 25}},
        {"botonShowHora", "Show Time ...", {265, 24, 75, 25}},
        {"botonPonHora", "Set Time ...", {345, 24, 75, 25}},
        {"Hora", "", {424, 27, 68, 21}},
        {"botonSetMode", "Set Mode ...", {25, 64, 75, 25}},
        {"EditMode", "", {104, 67, 30, 22}},
        {"botonSetCode", "Set Code ...", {137, 64, 75, 25}},
        {"EditCode", "", {216, 67, 35, 22}},
        {"botonCursorUp", "^", {291, 64, 25, 25}},
        {"botonCursorLeft", "<", {266, 89, 25, 25}},
        {"botonCursorDown", "v", {291, 89, 25, 25}},
        {"botonCursorRight", ">", {316, 89, 25, 25}},
        {"botonSetCursor", "Set Cursor ...", {348, 64, 75, 25}},
        {"EditCursorX", "", {427, 67, 35, 22}},
        {"EditCursorY", "", {462, 67, 30, 22}},
        {"CBPort", "", {403, 94, 86, 21}},
        {"EditMessage", "", {25, 123, 225, 21}},
        {"botonSendMsg", "Send ...", {252, 120, 75, 25}},
        {"botonCommand", "Command ...", {332, 120, 75, 25}},
        {"botonInitPort", "Init Port ...", {412, 120, 75, 25}},
    };
    for (const auto &[name, caption, rect] : places) {
        SCOPED_TRACE(name);
        auto *widget = form->findChild<QWidget *>(name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), rect);
        // Captions are compared for push buttons only; for the inputs the caption column stays
        // empty and is not looked at.
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            EXPECT_EQ(button->text(), caption);
        }
    }

    // Labels are held to their top left corner and not to a size.
    const std::tuple<const char *, QString, QPoint> labels[] = {
        {"Label1", "Comandos", {24, 8}}, {"Label2", "Mensaje", {24, 107}},
        {"Label3", "x", {441, 52}},      {"Label4", "y", {474, 52}},
        {"Label5", "Puerto", {360, 97}},
    };
    for (const auto &[name, caption, place] : labels) {
        SCOPED_TRACE(name);
        auto *label = form->findChild<QLabel *>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->pos(), place);
        EXPECT_TRUE(label->font().bold());
    }

    // The controls keep the top 155 pixels; the line of what was sent and the simulator
    // follow below them.
    EXPECT_EQ(form->centralWidget()->size(), QSize(514, 290));
    // The status line ends at 152 + 16 = 168, the simulator starts at 174 and ends at 174 + 108 =
    // 282, which leaves 8 pixels of the 290 below it.
    EXPECT_EQ(form->LabelEnviado->geometry(), QRect(25, 152, 464, 16));
    EXPECT_EQ(form->Simulador->geometry(), QRect(25, 174, 464, 108));
    // Fixed border: the window cannot be resized or maximised.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(MainFormTest, TabVisitsTheControlsInOrderAndSkipsArrowsAndPort)
{
    form->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the walk
    // can only start after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), form->botonInitPort);

    // The first control stands again at the end, which proves that the chain closes: 17 Tab
    // presses visit 17 controls and return to the start. The arrow buttons and CBPort are absent,
    // so a stop at one of them fails the step.
    const QWidget *order[] = {
        form->botonSelfTest, form->EditMessage,   form->botonSendMsg,   form->botonClear,
        form->botonInit,     form->botonShowHora, form->botonPonHora,   form->Hora,
        form->botonSetMode,  form->EditMode,      form->botonSetCursor, form->EditCursorX,
        form->EditCursorY,   form->botonCommand,  form->botonInitPort,  form->botonSetCode,
        form->EditCode,      form->botonSelfTest,
    };
    // The window opens with the focus on botonInitPort; the walk sets its own starting point to
    // match the list.
    form->botonSelfTest->setFocus(Qt::OtherFocusReason);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // The key goes to whichever widget has the focus now, as a keyboard would send it, so
        // after a wrong stop the following steps are off as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // EditMessage is a line edit in its own right, so it is exempt from the step up to the
        // parent; without the exemption its container would be compared with the list.
        const QWidget *focused = QApplication::focusWidget();
        // A spin box or time edit hands its focus to its inner line edit.
        if (focused && focused->parentWidget() && focused->focusProxy() == nullptr &&
            qobject_cast<const QLineEdit *>(focused) && focused != form->EditMessage)
            focused = focused->parentWidget();
        EXPECT_EQ(focused, order[i])
            << "after " << order[i - 1]->objectName().toStdString() << " came "
            << (focused ? focused->objectName().toStdString() : "none") << " instead of "
            << order[i]->objectName().toStdString();
    }
}

TEST_F(MainFormTest, EveryButtonSendsItsCommand)
{
    openPort();
    // `prepare` sets the inputs before the click. `button` is a pointer to member, so the table
    // can name buttons without holding a form.
    struct ButtonCase
    {
        const char *name;
        std::function<void(TMainForm &)> prepare;
        QPushButton *TMainForm::*button;
        std::string bytes;
    };
    const auto none = [](TMainForm &) {};
    // The rows share one form and run from top to bottom, so inputs set by one row stay for the
    // next. "Set Mode 1", "Set Code 55" and "Set Cursor 1 1" rely on initial values and must come
    // before the rows that change them. The time 09:05:40 goes out as 09 05, without the seconds.
    // The text \1B\40 leaves Send as its six characters, while Command turns it into the two bytes
    // 1B 40.
    const ButtonCase cases[] = {
        {"Clear", none, &TMainForm::botonClear, bytes({0x0C})},
        {"Self Test", none, &TMainForm::botonSelfTest, bytes({0x1F, 0x40})},
        {"Init", none, &TMainForm::botonInit, bytes({0x1B, 0x40})},
        {"Show Time", none, &TMainForm::botonShowHora, bytes({0x1F, 0x55})},
        {"Set Time 09:05:40", [](TMainForm &f) { f.Hora->setTime(QTime(9, 5, 40)); },
         &TMainForm::botonPonHora, bytes({0x1F, 0x54, 0x09, 0x05})},
        {"Set Mode 1", none, &TMainForm::botonSetMode, bytes({0x04, 0x01, 0x4D, 0x31, 0x17})},
        {"Set Mode 8", [](TMainForm &f) { f.EditMode->setValue(8); }, &TMainForm::botonSetMode,
         bytes({0x04, 0x01, 0x4D, 0x38, 0x17})},
        {"Set Mode 0", [](TMainForm &f) { f.EditMode->setValue(0); }, &TMainForm::botonSetMode,
         bytes({0x04, 0x01, 0x4D, 0x30, 0x17})},
        {"Set Code 55", none, &TMainForm::botonSetCode, bytes({0x04, 0x01, 0x49, 0x37, 0x0F})},
        {"Set Code 68", [](TMainForm &f) { f.EditCode->setValue(68); }, &TMainForm::botonSetCode,
         bytes({0x04, 0x01, 0x49, 0x44, 0x0F})},
        {"Set Cursor 1 1", none, &TMainForm::botonSetCursor, bytes({0x1F, 0x24, 0x01, 0x01})},
        {"Set Cursor 20 2",
         [](TMainForm &f) {
             // Sent as binary numbers, column first: 20 becomes 0x14 and 2 becomes 0x02.
             f.EditCursorX->setValue(20);
             f.EditCursorY->setValue(2);
         },
         &TMainForm::botonSetCursor, bytes({0x1F, 0x24, 0x14, 0x02})},
        {"Up", none, &TMainForm::botonCursorUp, bytes({0x1F, 0x0A})},
        {"Down", none, &TMainForm::botonCursorDown, bytes({0x0A})},
        {"Left", none, &TMainForm::botonCursorLeft, bytes({0x08})},
        {"Right", none, &TMainForm::botonCursorRight, bytes({0x09})},
        {"Send escape text", [](TMainForm &f) { f.EditMessage->setText("\\1B\\40"); },
         &TMainForm::botonSendMsg, "\\1B\\40"},
        {"Send accented text", [](TMainForm &f) { f.EditMessage->setText("Año"); },
         &TMainForm::botonSendMsg, bytes({'A', 0xA4, 'o'})},
        {"Command", [](TMainForm &f) { f.EditMessage->setText("\\1B\\40"); },
         &TMainForm::botonCommand, bytes({0x1B, 0x40})},
        {"Command empty", [](TMainForm &f) { f.EditMessage->clear(); }, &TMainForm::botonCommand,
         ""},
    };
    for (const auto &[name, prepare, button, expected] : cases) {
        SCOPED_TRACE(name);
        prepare(*form);
        // sentByClicking takes a button of this form, so the member pointer is applied to the form
        // here. For the empty command the expected string is empty: nothing may come before the
        // marker.
        EXPECT_EQ(sentByClicking((*form).*button), hex(expected));
    }
    EXPECT_TRUE(prompts.errors.empty());
    // readFile gives nullopt only when the file does not exist, so this asks for no log at all,
    // not for an empty one.
    EXPECT_EQ(folder.log(), std::nullopt);
}

// setValue on a QSpinBox pulls a value outside the range to the nearest limit. So 9 is sent as
// mode 8 (0x38), 47 as code 48 (0x30) and 21 as column 20 (0x14), while the untouched row stays 1.
TEST_F(MainFormTest, SpinEditsKeepTheirValuesInRange)
{
    openPort();
    form->EditMode->setValue(9);
    form->EditCode->setValue(47);
    form->EditCursorX->setValue(21);
    EXPECT_EQ(sentByClicking(form->botonSetMode), hex(bytes({0x04, 0x01, 0x4D, 0x38, 0x17})));
    EXPECT_EQ(sentByClicking(form->botonSetCode), hex(bytes({0x04, 0x01, 0x49, 0x30, 0x0F})));
    EXPECT_EQ(sentByClicking(form->botonSetCursor), hex(bytes({0x1F, 0x24, 0x14, 0x01})));
}

// Command reports a closed port to the user in a prompt and leaves no log, unlike the buttons in
// ButtonsWithoutAPortOnlyLog, which do the reverse.
TEST_F(MainFormTest, CommandWithoutAPortShowsTheOpenErrorAndLogsNothing)
{
    form->EditMessage->setText("\\1B\\40");
    click(form->botonCommand);
    // An ASSERT, because the next lines index the first entry, which must exist.
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(prompts.errors[0].caption, QString::fromUtf8(applicationTitle));
    EXPECT_EQ(prompts.errors[0].message, "Error abriendo puerto");
    EXPECT_EQ(folder.log(), std::nullopt);
}

TEST_F(MainFormTest, CommandShowsAFailedWrite)
{
    openPort();
    // Hanging up after the open makes the write itself fail, which has a message of its own,
    // different from that of a port that could not be opened.
    pty.closeMaster();
    form->EditMessage->setText("\\1B\\40");
    click(form->botonCommand);
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(prompts.errors[0].message, "Error enviando datos al puerto");
    EXPECT_EQ(folder.log(), std::nullopt);
}

TEST_F(MainFormTest, ButtonsWithoutAPortOnlyLog)
{
    click(form->botonClear);
    click(form->botonSendMsg);
    EXPECT_TRUE(prompts.errors.empty());
    const auto lines = test::logLines(folder.log().value_or(""));
    // One line for each click: the second failure is appended and does not replace the first. In
    // the expected text \xE1 is a single byte, so the log is not UTF-8; the blank after it also
    // ends the hex escape.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto &line : lines)
        EXPECT_EQ(test::withoutTimeStamp(line), "Error, el puerto no est\xE1 abierto | 9\r\n");
}

TEST_F(MainFormTest, AnUnknownTypedPortIsLoggedAndLeavesThePortClosed)
{
    // Opening a working port first makes the closed handle below mean something: the failed
    // attempt also gave up the earlier port.
    openPort();
    form->CBPort->lineEdit()->clear();
    QTest::keyClicks(form->CBPort->lineEdit(), "COM7X");
    click(form->botonInitPort);
    // The component keeps the name that was typed even though opening it failed.
    EXPECT_EQ(form->Vantrel->Port, "COM7X");
    EXPECT_FALSE(form->Vantrel->PortHandle.isValid());
    const auto lines = test::logLines(folder.log().value_or(""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(test::withoutTimeStamp(lines[0]), "Error abriendo puerto\r\n");
    // The typed name is not added to the list.
    EXPECT_EQ(form->CBPort->count(), 5);
}

TEST_F(MainFormTest, InitPortTwiceOnTheSamePortKeepsItOpen)
{
    openPort();
    click(form->botonInitPort);
    EXPECT_TRUE(form->Vantrel->PortHandle.isValid());
    // A valid handle alone would not show that it still leads to the same terminal, so a command
    // is sent through it too.
    EXPECT_EQ(sentByClicking(form->botonClear), hex(bytes({0x0C})));
    EXPECT_EQ(folder.log(), std::nullopt);
}

TEST_F(MainFormTest, TheLogThatCannotBeWrittenIsShown)
{
    // A directory under the log's name makes opening the file for writing fail, even for a user
    // whom file permissions do not stop. The click without a port then has a line to log and
    // nowhere to put it.
    std::filesystem::create_directory(folder.filePath("display.log"));
    click(form->botonClear);
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_TRUE(prompts.errors[0].message.contains("display.log"))
        << prompts.errors[0].message.toStdString();
}

TEST_F(MainFormTest, TheTimerKeepsThePickerOnTheClock)
{
    // A time the clock is unlikely to show. If it is midnight after all, a later tick moves the
    // picker on, well within the ten seconds.
    form->Hora->setTime(QTime(0, 0, 0));
    // Waits for the timer to tick; the limit only guards against a timer that never fires.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Hora->time() != QTime(0, 0, 0); }, 10000));
}

TEST_F(MainFormTest, TheTitleIsExactlyDisplay)
{
    EXPECT_EQ(form->windowTitle(), "Display");
    // Qt appends the application's display name to every window title unless the title
    // already ends with it.
    EXPECT_TRUE(form->windowTitle().endsWith(QGuiApplication::applicationDisplayName()))
        << QGuiApplication::applicationDisplayName().toStdString();
}

TEST_F(MainFormTest, ThePortListShowsTheSerialDevicesPresentWhenItOpens)
{
    // An ofstream does not create folders, so the parents are made first; serial/by-id needs two
    // levels. The results are plain files that only carry device names: enough to be listed, not
    // to be opened as a port.
    const auto touch = [&](const std::string &name) {
        std::filesystem::create_directories(
            std::filesystem::path(deviceFolder() + "/" + name).parent_path());
        std::ofstream(deviceFolder() + "/" + name).put('\n');
    };
    touch("ttyUSB0");
    // Only ttyUSB0 exists at this call. The other two names are created later with no further
    // call, so it must be opening the list that finds them.
    form->setDeviceFolder(deviceFolder());
    form->CBPort->setCurrentText("COM3");
    touch("ttyACM1");
    touch("serial/by-id/usb-Pole_Display_0001-if00-port0");

    form->CBPort->showPopup();
    form->CBPort->hidePopup();
    // Found devices follow the fixed entries as full paths, ttyUSB before ttyACM and the by-id
    // names last, so the order is not alphabetical.
    EXPECT_EQ(
        portItems(),
        QStringList({"COM1", "COM2", "COM3", "COM4", "Simulador",
                     QString::fromStdString(deviceFolder() + "/ttyUSB0"),
                     QString::fromStdString(deviceFolder() + "/ttyACM1"),
                     QString::fromStdString(deviceFolder() + "/serial/by-id/"
                                                             "usb-Pole_Display_0001-if00-port0")}));
    // Refilling the list must not change the user's choice.
    EXPECT_EQ(form->CBPort->currentText(), "COM3");

    // A listed device that cannot be opened is logged like any other port.
    form->CBPort->setCurrentText(QString::fromStdString(deviceFolder() + "/ttyUSB0"));
    click(form->botonInitPort);
    EXPECT_FALSE(form->Vantrel->PortHandle.isValid());
    const auto lines = test::logLines(folder.log().value_or(""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(test::withoutTimeStamp(lines[0]), "Error abriendo puerto\r\n");
}

TEST_F(MainFormTest, EveryButtonCanBeTriedOnTheSimulator)
{
    const int simulatorIndex = form->CBPort->findText("Simulador");
    form->CBPort->setCurrentIndex(simulatorIndex);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user.
    // Without this line the simulator would not be started.
    emit form->CBPort->activated(simulatorIndex);
    ASSERT_TRUE(form->Simulador->isRunning());
    const QString path = QString::fromStdString(form->Simulador->devicePath());
    EXPECT_TRUE(form->Simulador->LabelSimulador->fullText().contains(path));
    click(form->botonInitPort);
    ASSERT_TRUE(form->Vantrel->PortHandle.isValid()) << folder.log().value_or("");
    // The port gets the path of the simulator's terminal, not the word "Simulador" from the list.
    EXPECT_EQ(form->Vantrel->Port, path.toStdString());

    std::size_t written = 0;
    // Bytes reach the model some time after the click, so this waits until it has received as many
    // as were counted. The lines are trimmed, so the comparisons below check texts and not
    // columns.
    const auto screen = [&] {
        const ScreenModel *model = form->Simulador->screen();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->bytesReceived() >= written; }, 10000));
        return QStringList(
            {form->Simulador->lineText(0).trimmed(), form->Simulador->lineText(1).trimmed()});
    };
    const auto press = [&](QPushButton *button) {
        click(button);
        // What the status line shows is what went to the port.
        const QString sent = form->LabelEnviado->fullText();
        EXPECT_TRUE(sent.startsWith("Enviado: ")) << sent.toStdString();
        // "Enviado: " has 9 characters; after it come hex pairs parted by blanks, one for each
        // byte. "Enviado: 1F 40" adds 2 to the count.
        written += static_cast<std::size_t>(sent.mid(9).split(' ', Qt::SkipEmptyParts).size());
    };

    form->EditMessage->setText("Hola, señor");
    press(form->botonSendMsg);
    EXPECT_EQ(form->LabelEnviado->fullText(), "Enviado: 48 6F 6C 61 2C 20 73 65 A4 6F 72");
    form->EditCursorX->setValue(3);
    form->EditCursorY->setValue(2);
    press(form->botonSetCursor);
    form->EditMessage->setText("12,50");
    press(form->botonSendMsg);
    EXPECT_EQ(screen(), QStringList({"Hola, señor", "12,50"}));

    // "12,50" fills columns 3 to 7 of the lower line and leaves the cursor on column 8. Up, left,
    // right and down lead back to that cell, so the "!" must come directly after the text.
    press(form->botonCursorUp);
    press(form->botonCursorLeft);
    press(form->botonCursorRight);
    press(form->botonCursorDown);
    form->EditMessage->setText("!");
    press(form->botonSendMsg);
    EXPECT_EQ(screen(), QStringList({"Hola, señor", "12,50!"}));

    // Both commands empty the screen and put the cursor in the first cell, so only the trailing x
    // remains. Command accepts escapes and plain text in one message.
    form->EditMessage->setText("\\0C\\1B\\40x");
    press(form->botonCommand);
    EXPECT_EQ(screen(), QStringList({"x", ""}));

    press(form->botonClear);
    form->Hora->setTime(QTime(9, 5, 40));
    press(form->botonPonHora);
    EXPECT_EQ(screen(), QStringList({"", "09:05"}));
    press(form->botonShowHora);
    press(form->botonSelfTest);
    EXPECT_EQ(screen()[0], "AUTOPRUEBA");
    // Clears away the self test picture, so both lines are blank at the end; setting mode and
    // character set draws nothing.
    press(form->botonInit);
    press(form->botonSetMode);
    press(form->botonSetCode);
    EXPECT_EQ(screen(), QStringList({"", ""}));
    // The code box still holds 55, the character '7', hence "juego 7"; the mode box still holds 1.
    EXPECT_TRUE(
        form->Simulador->LabelSimulador->fullText().endsWith("sobrescribir · modo 1 · juego 7"))
        << form->Simulador->LabelSimulador->fullText().toStdString();
    EXPECT_EQ(form->Simulador->LabelSinInterpretar->fullText(), "Sin interpretar: -");
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_EQ(folder.log(), std::nullopt);
}

// The label reports the bytes on both failure paths: Clear, which logs, and Command, which
// prompts.
TEST_F(MainFormTest, TheStatusLineTellsWhatDidNotReachThePort)
{
    click(form->botonClear);
    EXPECT_EQ(form->LabelEnviado->fullText(), "No enviado: 0C");
    form->EditMessage->setText("\\1B\\40");
    click(form->botonCommand);
    EXPECT_EQ(form->LabelEnviado->fullText(), "No enviado: 1B 40");
}

TEST_F(MainFormTest, TheMenuOpensTheAboutBox)
{
    QMenuBar *menu = form->MainMenu;
    // A menu bar entry is an action and not a widget, so the click goes to the centre of the
    // rectangle the bar gives it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form->Acercade1).center());
    ASSERT_EQ(prompts.dialogs.size(), 1);
    EXPECT_EQ(prompts.dialogs[0], "Acerca de");
    EXPECT_EQ(prompts.dialogClasses[0], "display::TFAbout");
}

TEST(AboutBox, ShowsTheBuildsTextsAndOpensTheAddress)
{
    QList<QUrl> opened;
    // Takes the place of opening a browser: it stores the address and reports success.
    TFAbout about(nullptr, [&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));

    EXPECT_EQ(about.windowTitle(), "Acerca de");
    EXPECT_EQ(about.size(), QSize(277, 168));
    EXPECT_EQ(about.LBTitle->text(), "Control Vantrel v1.0");
    EXPECT_TRUE(about.LBTitle->font().bold());
    EXPECT_EQ(about.Label2->text(), TFAbout::makerLine());
    EXPECT_EQ(about.Label1->text(), TFAbout::webAddress());
    EXPECT_EQ(about.Label1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about.Panel1->geometry(), QRect(0, 8, 279, 65));
    EXPECT_EQ(about.botonOK->text(), "OK");
    EXPECT_EQ(about.botonOK->geometry(), QRect(99, 131, 80, 30));
    EXPECT_TRUE(about.botonOK->isDefault());

    QTest::mouseClick(about.Label1, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(TFAbout::webAddress()));
    // No override cursor may be left behind by the click, as it would stay in force for the whole
    // application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QTest::mouseClick(about.botonOK, Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
