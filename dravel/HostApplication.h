#pragma once

#include <csignal>
#include <memory>
#include <thread>

class QApplication;
class QSocketNotifier;
class QTimer;
class QTranslator;

namespace dravel {

// The QApplication of one entry-point call: the host's when it has one,
// else one made for the call and destroyed when the call returns. For the
// call's length Qt's own texts (file dialogs, message box buttons) are in
// Spanish like the windows, whatever the host's language.
//
// A host without a QApplication has no event loop that could react to
// SIGINT or SIGTERM: for the call's length they close the windows as a
// person would (a run under way is cancelled, its server call too, and its
// window closes once it has ended), and once everything is closed the
// signal is delivered again under the host's own action: a host that leaves
// them at their default ends by the signal (status 130 after Ctrl+C). When
// that takes longer than 2 seconds (a server that does not answer the
// cancel), the signal is delivered then.
class HostApplication
{
public:
    HostApplication();
    ~HostApplication();
    HostApplication(const HostApplication &) = delete;
    HostApplication &operator=(const HostApplication &) = delete;

private:
    void watchSignals();
    void closeOnSignal();
    void armDeadline();
    int restoreSignals();

    std::unique_ptr<QApplication> m_own;
    std::unique_ptr<QTranslator> m_qtSpanish;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
    struct sigaction m_previous[2] = {};
    bool m_watching = false;
    QTimer *m_closeAgain = nullptr; // owned by m_own
    std::jthread m_deadline;        // after a signal, ends the process in time
};

} // namespace dravel
