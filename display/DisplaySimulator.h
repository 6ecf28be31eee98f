#pragma once

#include "PseudoTerminal.h"
#include "ScreenModel.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace display {

class ElidedLabel;
class ScreenView;
class TVantrel;

// A pole display on the desk: a pseudo-terminal that any program, the display component
// included, opens like a serial port, and a 2 x 20 screen that shows what the bytes written
// to it would make a real display show. Below the screen: the device path and the display's
// modes, then the bytes it could not interpret.
class DisplaySimulator : public QWidget
{
    Q_OBJECT

public:
    // Takes the command table, set-mode mask, display size and code page of `vantrel` (not
    // owned, must outlive the simulator) each time it starts.
    explicit DisplaySimulator(const TVantrel &vantrel, QWidget *parent = nullptr);
    ~DisplaySimulator() override;

    // Opens the pseudo-terminal on first use and starts reading it. Throws DisplayError when
    // no pseudo-terminal can be had.
    void start();
    bool isRunning() const { return m_terminal != nullptr; }
    // The device to open; empty until started.
    std::string devicePath() const;
    // See PseudoTerminal::releaseExclusive.
    void releaseExclusive();

    // The screen; null until started.
    const ScreenModel *screen() const { return m_screen ? &*m_screen : nullptr; }
    // A line of the screen as text.
    QString lineText(std::size_t row) const;

    ElidedLabel *LabelSimulador = nullptr;
    ElidedLabel *LabelSinInterpretar = nullptr;

private:
    // Runs on the window's thread with what the reading thread got.
    void received(const std::string &bytes, const std::string &error);
    // A command cut short stays unfinished for good once the line has been quiet a while.
    void giveUpWaiting();
    void showState();

    const TVantrel &m_vantrel;
    std::unique_ptr<PseudoTerminal> m_terminal;
    std::optional<ScreenModel> m_screen;
    QTimer *m_quietTimer = nullptr;
    QTimer *m_blinkTimer = nullptr;
    ScreenView *m_view = nullptr;
    bool m_dark = false;
};

} // namespace display
