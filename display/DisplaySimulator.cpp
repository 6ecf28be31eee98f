/*
 * Acts as a pole display on screen: bytes read from a pseudo-terminal are handed to the window's
 * thread, fed to a screen model and drawn from there. start() makes the terminal and the model,
 * received() feeds the model, and showState() redraws the view and both labels from it. One timer
 * ends the wait for a command left half sent, the other makes the text blink. Until start() has
 * run there is no model, and the widget shows an empty screen with a hint.
 */
#include "DisplaySimulator.h"

#include "ElidedLabel.h"
#include "ScreenView.h"
#include "Vantrel.h"

#include "codepage/CodePage.h"

#include <QMetaObject>
#include <QStringList>
#include <QTimer>

#include <exception>

namespace display {

namespace {

// Long enough for the rest of a command to follow at 9600 baud, short enough for a person.
constexpr int quietMilliseconds = 300;
// Time for each half of a blink: 500 ms dark and 500 ms visible make one blink a second.
constexpr int blinkMilliseconds = 500;
constexpr int labelHeight = 16;
constexpr int spacing = 4;

// The scroll mode comes first, then the other settings where they are set: overwrite with mode "A"
// and nothing else gives "sobrescribir · modo A".
QString describeModes(const ScreenModel &screen)
{
    QStringList parts;
    switch (screen.scrollMode()) {
    case ScreenModel::ScrollMode::Overwrite:
        parts << QStringLiteral("sobrescribir");
        break;
    case ScreenModel::ScrollMode::VerticalScroll:
        parts << QStringLiteral("desplazamiento vertical");
        break;
    case ScreenModel::ScrollMode::HorizontalScroll:
        parts << QStringLiteral("desplazamiento horizontal");
        break;
    }
    if (const auto mode = screen.mode())
        parts << QStringLiteral("modo %1").arg(QChar::fromLatin1(*mode));
    if (const auto set = screen.characterSet())
        parts << QStringLiteral("juego %1").arg(QChar::fromLatin1(*set));
    if (screen.blink() != 0)
        parts << QStringLiteral("parpadeo %1").arg(screen.blink());
    return parts.join(QStringLiteral(" · "));
}

} // namespace

DisplaySimulator::DisplaySimulator(const TVantrel &vantrel, QWidget *parent)
    : QWidget(parent), m_vantrel(vantrel)
{
    setObjectName("DisplaySimulator");
    m_view = new ScreenView(static_cast<int>(vantrel.ColCount), static_cast<int>(vantrel.RowCount),
                            this);
    m_view->move(0, 0);
    const int width = m_view->width();
    // Runs down the widget as labels are placed. With a view 100 high, the labels go to 104 and
    // 124.
    int top = m_view->height() + spacing;
    // The device path and the newest unknown bytes are what matter when a line is too long.
    LabelSimulador = new ElidedLabel(Qt::ElideRight, this);
    LabelSinInterpretar = new ElidedLabel(Qt::ElideMiddle, this);
    for (QLabel *label : {LabelSimulador, LabelSinInterpretar}) {
        label->setGeometry(0, top, width, labelHeight);
        top += labelHeight + spacing;
    }
    LabelSimulador->setObjectName("LabelSimulador");
    LabelSinInterpretar->setObjectName("LabelSinInterpretar");
    // The loop leaves one spacing too many below the last label: in the same example top is 144
    // and the height 140.
    setFixedSize(width, top - spacing);

    m_quietTimer = new QTimer(this);
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setInterval(quietMilliseconds);
    connect(m_quietTimer, &QTimer::timeout, this, &DisplaySimulator::giveUpWaiting);
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(blinkMilliseconds);
    connect(m_blinkTimer, &QTimer::timeout, this, [this] {
        m_dark = !m_dark;
        m_view->setTextVisible(!m_dark);
    });
    // Comes last because it writes to the view and both labels.
    showState();
}

// Calls already queued for this object are dropped by QObject's destructor, so received() cannot
// run on a destroyed simulator.
DisplaySimulator::~DisplaySimulator()
{
    // Stops the reading thread while this object can still take what it posts.
    m_terminal.reset();
}

void DisplaySimulator::start()
{
    // Kept on later starts, so programs that have the device open stay connected.
    if (!m_terminal) {
        m_terminal = std::make_unique<PseudoTerminal>();
        // The callback runs on the reading thread, where widgets must not be touched, so it queues
        // the work and moves the strings along. Reading begins before m_screen is set below, but a
        // queued call waits for the event loop, so received() finds the model in place.
        m_terminal->startReading([this](std::string bytes, std::string error) {
            QMetaObject::invokeMethod(
                this,
                [this, bytes = std::move(bytes), error = std::move(error)] {
                    received(bytes, error);
                },
                Qt::QueuedConnection);
        });
    }
    // A fresh screen on each start, so that the table and code page in use are the ones
    // the component sends with now.
    m_screen.emplace(m_vantrel.Commands(), m_vantrel.SetModeMask(), m_vantrel.ColCount,
                     m_vantrel.RowCount);
    showState();
}

std::string DisplaySimulator::devicePath() const
{
    return m_terminal ? m_terminal->devicePath() : std::string();
}

void DisplaySimulator::releaseExclusive()
{
    if (m_terminal)
        m_terminal->releaseExclusive();
}

QString DisplaySimulator::lineText(std::size_t row) const
{
    if (!m_screen || row >= m_screen->rows())
        return {};
    // An unknown code page or a failure of iconv throws; the line is then shown as Latin-1, one
    // character per byte, and no exception reaches Qt's event loop.
    try {
        return QString::fromStdString(
            codepage::toUtf8(m_screen->line(row), m_vantrel.oemCodePage()));
    } catch (const std::exception &) {
        return QString::fromLatin1(m_screen->line(row));
    }
}

// Needs m_screen, which start() sets before the event loop can deliver a call. A call with an
// error feeds nothing; its text stays in the label until the next showState().
void DisplaySimulator::received(const std::string &bytes, const std::string &error)
{
    if (!error.empty()) {
        LabelSinInterpretar->setFullText(QString::fromStdString(error));
        return;
    }
    m_screen->feed(bytes);
    // Starting a running timer restarts it, so the wait counts from the latest bytes.
    if (m_screen->isWaiting())
        m_quietTimer->start();
    showState();
}

void DisplaySimulator::giveUpWaiting()
{
    if (!m_screen)
        return;
    m_screen->flush();
    showState();
}

void DisplaySimulator::showState()
{
    if (!m_screen) {
        m_view->setLines({});
        // Column and row -1 name no cell of the screen.
        m_view->setCursor({-1, -1});
        LabelSimulador->setFullText(
            QStringLiteral("Simulador apagado: elija \"Simulador\" en Puerto"));
        LabelSinInterpretar->setFullText(QStringLiteral("Sin interpretar: -"));
        return;
    }
    QStringList lines;
    for (std::size_t row = 0; row < m_screen->rows(); ++row)
        lines << lineText(row);
    m_view->setLines(lines);
    m_view->setCursor(
        {static_cast<int>(m_screen->cursorColumn()), static_cast<int>(m_screen->cursorRow())});
    // Started only when idle: a restart on each redraw would begin the interval anew, and bytes
    // arriving faster than every 500 ms would hold the blinking back.
    if (m_screen->blink() != 0) {
        if (!m_blinkTimer->isActive())
            m_blinkTimer->start();
    } else {
        // Blinking may end during a dark half, so the text is made visible again.
        m_blinkTimer->stop();
        m_dark = false;
        m_view->setTextVisible(true);
    }
    // The two-argument arg() fills both places in one pass, so a "%" in the path is not taken for
    // a marker.
    LabelSimulador->setFullText(
        QStringLiteral("Simulador en %1 · %2")
            .arg(QString::fromStdString(devicePath()), describeModes(*m_screen)));
    const auto &unknown = m_screen->unknownBytes();
    QStringList runs;
    for (const std::string &run : unknown)
        runs << QString::fromStdString(run);
    LabelSinInterpretar->setFullText(
        QStringLiteral("Sin interpretar: %1")
            .arg(runs.isEmpty() ? QStringLiteral("-") : runs.join(QStringLiteral(" | "))));
}

} // namespace display
