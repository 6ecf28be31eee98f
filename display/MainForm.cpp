/*
 * Builds a fixed-size window whose buttons drive the display component, and shows the bytes that
 * were sent. Clicks pass through guarded, which runs the handler and turns an exception into an
 * error box. The component reports its sends to showSent through an observer, while
 * botonCommandClick writes to the port itself and calls showSent directly. The component must
 * exist before the controls, since the simulator is built on it. A one-second timer keeps the time
 * field current.
 */
#include "MainForm.h"

#include "Application.h"
#include "DisplaySimulator.h"
#include "ElidedLabel.h"
#include "FAbout.h"
#include "HexText.h"
#include "PortComboBox.h"
#include "Prompts.h"
#include "SerialPort.h"
#include "TimePicker.h"
#include "UniqueFd.h"
#include "Vantrel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

namespace display {

namespace {

constexpr int clientWidth = 514;
// The controls take the top 155 pixels; the line of what was sent and the simulator sit
// below them.
constexpr int controlsHeight = 155;
constexpr int bottomMargin = 8;
constexpr QRect sentLinePlace(25, 152, 464, 16);
constexpr QPoint simulatorPlace(25, 174);

} // namespace

TMainForm::TMainForm(QWidget *parent, Prompts *prompts, std::unique_ptr<TVantrel> vantrel)
    : QMainWindow(parent), Vantrel(vantrel ? std::move(vantrel) : std::make_unique<TVantrel>()),
      m_prompts(prompts)
{
    // m_prompts is the pointer in use either way; m_ownPrompts is filled only when the caller gave
    // none, and keeps that default alive as long as the window.
    if (!m_prompts) {
        m_ownPrompts = std::make_unique<MessageBoxPrompts>();
        m_prompts = m_ownPrompts.get();
    }
    // What the window keeps for its component.
    Vantrel->Port = "COM1";
    // Set before createControls, because the simulator is built on this component. The values also
    // replace those of a component passed in by the caller.
    Vantrel->ColCount = 20;
    Vantrel->RowCount = 2;

    setObjectName("MainForm");
    setWindowTitle(QStringLiteral("Display"));
    // CustomizeWindowHint turns off the default title bar buttons, so only those listed appear.
    // There is none for maximizing, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Set before the controls are made: addLabel copies the inherited font and measures its text
    // at once.
    QFont windowFont = font();
    windowFont.setPointSize(8);
    setFont(windowFont);

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    Acercade1 = MainMenu->addAction(QStringLiteral("Acerca de ..."));
    Acercade1->setObjectName("Acercade1");
    connect(Acercade1, &QAction::triggered, this,
            [this] { guarded([this] { Acercade1Click(); }); });
    setMenuBar(MainMenu);

    auto *client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);
    createControls(client);
    setUpTabOrder();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A simulator 100 pixels
    // high at y 174 ends at row 273, which gives a client height of 273 + 1 + 8 = 282.
    client->setFixedSize(
        clientWidth, std::max(controlsHeight, Simulador->geometry().bottom() + 1 + bottomMargin));
    Vantrel->setSendObserver(
        [this](std::string_view bytes, bool written) { showSent(bytes, written); });

    TimerHora = new QTimer(this);
    TimerHora->setObjectName("TimerHora");
    TimerHora->setInterval(1000);
    connect(TimerHora, &QTimer::timeout, this, [this] { guarded([this] { TimerHoraTimer(); }); });
    TimerHora->start();

    Hora->setTime(QTime::currentTime());
    // Replaces the limits given in createControls by the component's own size, 20 by 2 here, so
    // the boxes accept no position off the display.
    EditCursorX->setMaximum(static_cast<int>(Vantrel->ColCount));
    EditCursorY->setMaximum(static_cast<int>(Vantrel->RowCount));
    refreshPorts();
    // On this first fill the box was empty and refreshPorts kept it so. The first entry, COM1,
    // agrees with the Port set above.
    CBPort->setCurrentIndex(0);

    // The size hint has to cover the menu bar and the client area, so this waits until both are in
    // place; the centring below needs the final size.
    setFixedSize(sizeHint());
    if (const QScreen *screen = this->screen()) {
        QRect placed(QPoint(), size());
        placed.moveCenter(screen->availableGeometry().center());
        move(placed.topLeft());
    }
    botonInitPort->setFocus();
}

TMainForm::~TMainForm()
{
    // The simulator reads the component's settings; it goes before the component does.
    delete Simulador;
    // The callback holds a pointer to this window, which must not be reached while its members are
    // being destroyed.
    Vantrel->setSendObserver({});
}

// The client widget owns the button and deletes it; the pointer returned is for access only. The
// handler is kept as a member pointer and called through guarded on each click.
QPushButton *TMainForm::addButton(QWidget *client, const char *name, const QString &caption,
                                  QRect place, void (TMainForm::*handler)())
{
    auto *button = new QPushButton(caption, client);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return button;
}

QLabel *TMainForm::addLabel(QWidget *client, const char *name, const QString &caption, QPoint place)
{
    auto *label = new QLabel(caption, client);
    label->setObjectName(name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // Measured after the switch to bold, which can widen the text; the other order could cut it
    // off.
    label->adjustSize();
    label->move(place);
    return label;
}

QSpinBox *TMainForm::addSpinEdit(QWidget *client, const char *name, QRect place, int minimum,
                                 int maximum, int value)
{
    auto *spin = new QSpinBox(client);
    spin->setObjectName(name);
    spin->setGeometry(place);
    // setValue clamps to the range in force, so the range comes first; otherwise the default of 0
    // to 99 would decide what is accepted.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

void TMainForm::createControls(QWidget *client)
{
    Label1 = addLabel(client, "Label1", QStringLiteral("Comandos"), {24, 8});
    botonClear = addButton(client, "botonClear", QStringLiteral("Clear ..."), {25, 24, 75, 25},
                           &TMainForm::botonClearClick);
    botonSelfTest = addButton(client, "botonSelfTest", QStringLiteral("Self Test ..."),
                              {105, 24, 75, 25}, &TMainForm::botonSelfTestClick);
    botonInit = addButton(client, "botonInit", QStringLiteral("Init ..."), {185, 24, 75, 25},
                          &TMainForm::botonInitClick);
    botonShowHora = addButton(client, "botonShowHora", QStringLiteral("Show Time ..."),
                              {265, 24, 75, 25}, &TMainForm::botonShowHoraClick);
    botonPonHora = addButton(client, "botonPonHora", QStringLiteral("Set Time ..."),
                             {345, 24, 75, 25}, &TMainForm::botonPonHoraClick);
    Hora = new TimePicker(client);
    Hora->setObjectName("Hora");
    Hora->setGeometry(424, 27, 68, 21);
    Hora->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // At 68 pixels the arrows would cover the seconds of a normal-width font.
    QFont narrow = Hora->font();
    narrow.setStretch(QFont::SemiCondensed);
    Hora->setFont(narrow);

    botonSetMode = addButton(client, "botonSetMode", QStringLiteral("Set Mode ..."),
                             {25, 64, 75, 25}, &TMainForm::botonSetModeClick);
    // With 0 to 8 the text is a single digit, which botonSetModeClick depends on: it passes only
    // the first character.
    EditMode = addSpinEdit(client, "EditMode", {104, 67, 30, 22}, 0, 8, 1);
    botonSetCode = addButton(client, "botonSetCode", QStringLiteral("Set Code ..."),
                             {137, 64, 75, 25}, &TMainForm::botonSetCodeClick);
    // The number is a character code, passed on as it is: 48 to 68 spans '0' to 'D', and the
    // starting 55 is '7'.
    EditCode = addSpinEdit(client, "EditCode", {216, 67, 35, 22}, 48, 68, 55);

    botonCursorUp = addButton(client, "botonCursorUp", QStringLiteral("^"), {291, 64, 25, 25},
                              &TMainForm::botonCursorUpClick);
    botonCursorLeft = addButton(client, "botonCursorLeft", QStringLiteral("<"), {266, 89, 25, 25},
                                &TMainForm::botonCursorLeftClick);
    botonCursorDown = addButton(client, "botonCursorDown", QStringLiteral("v"), {291, 89, 25, 25},
                                &TMainForm::botonCursorDownClick);
    botonCursorRight = addButton(client, "botonCursorRight", QStringLiteral(">"), {316, 89, 25, 25},
                                 &TMainForm::botonCursorRightClick);
    // Tab passes over the arrows, as it does over the port box, so neither appears in
    // setUpTabOrder.
    for (QPushButton *arrow : {botonCursorUp, botonCursorLeft, botonCursorDown, botonCursorRight})
        arrow->setFocusPolicy(Qt::ClickFocus);

    botonSetCursor = addButton(client, "botonSetCursor", QStringLiteral("Set Cursor ..."),
                               {348, 64, 75, 25}, &TMainForm::botonSetCursorClick);
    Label3 = addLabel(client, "Label3", QStringLiteral("x"), {441, 52});
    EditCursorX = addSpinEdit(client, "EditCursorX", {427, 67, 35, 22}, 1, 20, 1);
    Label4 = addLabel(client, "Label4", QStringLiteral("y"), {474, 52});
    EditCursorY = addSpinEdit(client, "EditCursorY", {462, 67, 30, 22}, 1, 2, 1);

    // The port box is wider than the classic 62 pixels so that "Simulador" and device paths
    // can be read; it keeps its right edge and the label moves left with it.
    Label5 = addLabel(client, "Label5", QStringLiteral("Puerto"), {360, 97});
    CBPort = new PortComboBox(client);
    CBPort->setObjectName("CBPort");
    CBPort->setGeometry(403, 94, 86, 21);
    CBPort->setEditable(true);
    // A typed name is a port name, not a new item for the list.
    CBPort->setInsertPolicy(QComboBox::NoInsert);
    CBPort->setFocusPolicy(Qt::ClickFocus);
    CBPort->beforePopup = [this] { refreshPorts(); };
    // activated fires for a choice made by the user, not when refreshPorts rebuilds the list.
    // Choosing the simulator starts it, but the component's port changes only in
    // botonInitPortClick.
    connect(CBPort, &QComboBox::activated, this, [this](int index) {
        // A device path longer than the box is read from its start.
        CBPort->lineEdit()->setCursorPosition(0);
        if (CBPort->itemText(index) == QLatin1String(simulatorPortName) && !Simulador->isRunning())
            guarded([this] { Simulador->start(); });
    });

    Label2 = addLabel(client, "Label2", QStringLiteral("Mensaje"), {24, 107});
    EditMessage = new QLineEdit(client);
    EditMessage->setObjectName("EditMessage");
    EditMessage->setGeometry(25, 123, 225, 21);
    // QLineEdit caps text at 32767 characters unless told otherwise.
    EditMessage->setMaxLength(std::numeric_limits<int>::max());

    botonSendMsg = addButton(client, "botonSendMsg", QStringLiteral("Send ..."), {252, 120, 75, 25},
                             &TMainForm::botonSendMsgClick);
    botonCommand = addButton(client, "botonCommand", QStringLiteral("Command ..."),
                             {332, 120, 75, 25}, &TMainForm::botonCommandClick);
    botonInitPort = addButton(client, "botonInitPort", QStringLiteral("Init Port ..."),
                              {412, 120, 75, 25}, &TMainForm::botonInitPortClick);

    LabelEnviado = new ElidedLabel(Qt::ElideRight, client);
    LabelEnviado->setObjectName("LabelEnviado");
    LabelEnviado->setGeometry(sentLinePlace);
    LabelEnviado->setFullText(QStringLiteral("Enviado: -"));
    Simulador = new DisplaySimulator(*Vantrel, client);
    Simulador->move(simulatorPlace);
}

void TMainForm::setUpTabOrder()
{
    QWidget *const order[] = {
        botonSelfTest, EditMessage,  botonSendMsg,  botonClear,   botonInit,      botonShowHora,
        botonPonHora,  Hora,         botonSetMode,  EditMode,     botonSetCursor, EditCursorX,
        EditCursorY,   botonCommand, botonInitPort, botonSetCode, EditCode};
    // Links each widget to the one before it, so the array reads as the Tab sequence from start to
    // end.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Catches only types derived from std::exception. what() is read as UTF-8, so accented letters in
// the messages survive.
void TMainForm::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &failure) {
        showError(QString::fromUtf8(failure.what()));
    }
}

void TMainForm::showError(const QString &message)
{
    m_prompts->showError(this, QString::fromUtf8(applicationTitle), message);
}

// Bytes 1F 24 give "Enviado: 1F 24" when written and "No enviado: 1F 24" when not. An empty run
// gets words of its own, since hexText would leave nothing to see.
void TMainForm::showSent(std::string_view bytes, bool written)
{
    const QString shown =
        bytes.empty() ? QStringLiteral("ningún byte") : QString::fromStdString(hexText(bytes));
    LabelEnviado->setFullText(written ? QStringLiteral("Enviado: %1").arg(shown)
                                      : QStringLiteral("No enviado: %1").arg(shown));
}

// Rebuilds the list, then puts back the text shown, which clear() wipes. If the text is among the
// new entries, that entry becomes current; a typed name, or a device that has gone, stays as free
// text.
void TMainForm::refreshPorts()
{
    QStringList ports{"COM1", "COM2", "COM3", "COM4", QString::fromLatin1(simulatorPortName)};
    for (const std::string &device : SerialPort::listDevices(m_deviceFolder))
        ports << QString::fromStdString(device);
    const QString shown = CBPort->currentText();
    // Listeners are not told of the passing changes while the list is emptied and refilled.
    const QSignalBlocker quiet(CBPort);
    CBPort->clear();
    CBPort->addItems(ports);
    const int index = CBPort->findText(shown);
    if (index >= 0)
        CBPort->setCurrentIndex(index);
    else
        CBPort->setEditText(shown);
    // Device paths are longer than the box: the open list shows them whole.
    CBPort->view()->setMinimumWidth(CBPort->view()->sizeHintForColumn(0) +
                                    2 * CBPort->view()->frameWidth() + 8);
}

void TMainForm::setDeviceFolder(std::string folder)
{
    m_deviceFolder = std::move(folder);
    refreshPorts();
}

// Port has to be set before InitPort. For the simulator, the name in the list is replaced by its
// device path, because the name itself is no device that could be opened.
void TMainForm::botonInitPortClick()
{
    const QString chosen = CBPort->currentText();
    if (chosen == QLatin1String(simulatorPortName)) {
        // Opened by its device path, the simulator is just another serial port to the
        // component.
        Simulador->start();
        // Clears an exclusive mark left by a program that had the device before, which could make
        // the open in InitPort fail.
        Simulador->releaseExclusive();
        Vantrel->Port = Simulador->devicePath();
    } else {
        Vantrel->Port = chosen.toStdString();
    }
    Vantrel->InitPort();
    // Left by the component, the simulator is free for other programs again.
    if (Simulador->isRunning() && Vantrel->Port != Simulador->devicePath())
        Simulador->releaseExclusive();
}

void TMainForm::botonClearClick()
{
    Vantrel->Clear();
}

void TMainForm::botonSelfTestClick()
{
    Vantrel->SelfTest();
}

void TMainForm::botonInitClick()
{
    Vantrel->Initialize();
}

void TMainForm::botonShowHoraClick()
{
    Vantrel->DisplayTimeContinuously();
}

void TMainForm::botonPonHoraClick()
{
    // Only hours and minutes are passed: 14:05:37 gives 14 and 5.
    const QTime shown = Hora->time();
    Vantrel->DisplayTime(static_cast<std::uint16_t>(shown.hour()),
                         static_cast<std::uint16_t>(shown.minute()));
}

void TMainForm::TimerHoraTimer()
{
    Hora->setTime(QTime::currentTime());
}

void TMainForm::botonSetModeClick()
{
    // The mode is passed as the digit's character, not its number: 5 becomes '5', byte 0x35. The
    // box can be empty while the user edits it, and front() needs at least one character.
    const QString text = EditMode->cleanText();
    if (text.isEmpty())
        throw std::out_of_range("Error de rango: el modo está vacío");
    Vantrel->SetMode(text.front().toLatin1());
}

void TMainForm::botonSetCodeClick()
{
    Vantrel->SelectCharacterSet(static_cast<char>(EditCode->value()));
}

void TMainForm::botonSetCursorClick()
{
    Vantrel->CursorPosition(static_cast<std::uint32_t>(EditCursorX->value()),
                            static_cast<std::uint32_t>(EditCursorY->value()));
}

void TMainForm::botonCursorUpClick()
{
    Vantrel->CursorUp();
}

void TMainForm::botonCursorDownClick()
{
    Vantrel->CursorDown();
}

void TMainForm::botonCursorLeftClick()
{
    Vantrel->CursorLeft();
}

void TMainForm::botonCursorRightClick()
{
    Vantrel->CursorRight();
}

void TMainForm::botonSendMsgClick()
{
    // toStdString gives UTF-8, so an accented letter reaches Print as more than one byte.
    Vantrel->Print(EditMessage->text().toStdString());
}

void TMainForm::botonCommandClick()
{
    // The one path that tells the user about a failure, and it bypasses the log on purpose.
    const std::string bytes = TVantrel::ASCIITOHEX(EditMessage->text().toStdString());
    // The text is converted before this check so that the line can show the bytes even with no
    // port open. showSent comes before showError, since the error box can block until it is
    // closed.
    if (!Vantrel->PortHandle.isValid()) {
        showSent(bytes, false);
        showError(QString::fromUtf8(VantrelMessages::openFailed));
        return;
    }
    const bool written = writeAll(Vantrel->PortHandle.get(), bytes) == 0;
    showSent(bytes, written);
    if (!written)
        showError(QString::fromUtf8(VantrelMessages::sendFailed));
}

void TMainForm::Acercade1Click()
{
    // The dialog lives on the stack, so execDialog must be finished with it when it returns.
    TFAbout about(this);
    m_prompts->execDialog(about);
}

} // namespace display
