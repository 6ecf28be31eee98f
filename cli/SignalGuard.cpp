#include "SignalGuard.h"

#include "db/Cancellation.h"
#include "db/Connection.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace dravel::cli {

namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

sigset_t runSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// The server did not let the run end in time: the process ends here. Only
// async-signal-safe calls.
extern "C" void giveUp(int)
{
    static const char message[] = "dravel: Proceso cancelado\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(128 + caught.load());
}

} // namespace

SignalGuard::SignalGuard(db::Connection &connection) : m_connection(connection)
{
    sigset_t set = runSignals();
    pthread_sigmask(SIG_BLOCK, &set, &m_previousMask);
    m_thread = std::thread([this] { watch(); });
}

SignalGuard::~SignalGuard()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_stop = true;
    m_thread.join();
    // After a signal the deadline stays armed: closing the connection to a
    // server that does not answer must not keep the process either.
    if (signal() == 0)
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

void SignalGuard::watch()
{
    sigset_t set = runSignals();
    const timespec poll{0, 100'000'000};
    int received = -1;
    while (!m_stop) {
        received = sigtimedwait(&set, nullptr, &poll);
        if (received > 0)
            break;
    }
    if (received <= 0)
        return;
    m_signal = received;
    caught = received;
    requestCancel();
    struct sigaction action
    {
    };
    action.sa_handler = giveUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(2);
    std::lock_guard lock(m_mutex);
    if (!m_finished)
        m_connection.cancelOperation();
}

} // namespace dravel::cli
