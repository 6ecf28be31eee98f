#include "HostApplication.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace dravel {

namespace {
// QApplication keeps references to argc and argv for its whole life.
int applicationArgc = 1;
char applicationName[] = "DravelLib";
char *applicationArgv[] = {applicationName, nullptr};

constexpr int watchedSignals[2] = {SIGINT, SIGTERM};
std::atomic<int> caughtSignal{0};
int wakeFds[2] = {-1, -1};

// All a handler may do: remember the signal and wake the event loop.
void onSignal(int signal)
{
    caughtSignal = signal;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(wakeFds[1], &byte, 1);
}
} // namespace

HostApplication::HostApplication()
{
    if (!QApplication::instance()) {
        m_own = std::make_unique<QApplication>(applicationArgc, applicationArgv);
        watchSignals();
    }
    // "qt_es" names Qt's Spanish catalogues (qtbase_es, ...), packaged apart
    // from Qt; without them the dialogs stay in English and nothing fails.
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qt_es"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        m_qtSpanish = std::move(translator);
}

HostApplication::~HostApplication()
{
    if (m_deadline.joinable()) {
        m_deadline.request_stop();
        m_deadline.join();
    }
    if (m_qtSpanish)
        QCoreApplication::removeTranslator(m_qtSpanish.get());
    const int signal = restoreSignals();
    m_own.reset();
    if (signal)
        raise(signal);
}

void HostApplication::watchSignals()
{
    caughtSignal = 0;
    if (pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_signalNotifier = std::make_unique<QSocketNotifier>(wakeFds[0], QSocketNotifier::Read);
    QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, m_own.get(),
                     [this] { closeOnSignal(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) {
        sigaction(watchedSignals[i], &action, &m_previous[i]);
        // A signal the host ignores (a job started in the background) stays
        // ignored.
        if (m_previous[i].sa_handler == SIG_IGN)
            sigaction(watchedSignals[i], &m_previous[i], nullptr);
    }
    m_watching = true;
}

void HostApplication::closeOnSignal()
{
    char bytes[16];
    while (read(wakeFds[0], bytes, sizeof bytes) > 0) {
    }
    // A window busy with a run cancels it (the server call too) and closes
    // once it has ended; other windows may be asking a question, and are
    // asked again until none is left.
    QApplication::closeAllWindows();
    if (!m_closeAgain) {
        m_closeAgain = new QTimer(m_own.get());
        QObject::connect(m_closeAgain, &QTimer::timeout, m_own.get(),
                         [] { QApplication::closeAllWindows(); });
        m_closeAgain->start(100);
        armDeadline();
    }
}

void HostApplication::armDeadline()
{
    // A server that does not answer the cancel must not keep the process:
    // as the command does, it ends by the signal anyway a while later. The
    // runs write and commit nothing before they end, so nothing is lost.
    const int signal = caughtSignal.load();
    struct sigaction previous = m_previous[signal == SIGINT ? 0 : 1];
    m_deadline = std::jthread([signal, previous](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, std::chrono::seconds(2), [] { return false; });
        if (stop.stop_requested())
            return;
        sigaction(signal, &previous, nullptr);
        kill(getpid(), signal);
    });
}

int HostApplication::restoreSignals()
{
    if (!m_watching)
        return 0;
    for (int i = 0; i < 2; ++i)
        sigaction(watchedSignals[i], &m_previous[i], nullptr);
    m_signalNotifier.reset();
    for (int &fd : wakeFds) {
        close(fd);
        fd = -1;
    }
    m_watching = false;
    return caughtSignal.exchange(0);
}

} // namespace dravel
