#include "SignalGuard.h"

#include "db/Cancellation.h"
#include "db/Connection.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <system_error>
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

SignalGuard::SignalGuard(db::Connection &connection)
    : SignalGuard([&connection] { connection.cancelOperation(); })
{
}

SignalGuard::SignalGuard(std::function<void()> cancel) : m_cancelCalls(std::move(cancel))
{
    // The cancel scope begins here: a signal from now on, also one that
    // comes while the template loads or the connection opens, ends the run.
    sigset_t set = runSignals();
    pthread_sigmask(SIG_BLOCK, &set, &m_previousMask);
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    m_stopFd = eventfd(0, EFD_CLOEXEC);
    if (m_signalFd < 0 || m_stopFd < 0) {
        int error = errno;
        closeDescriptors();
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        throw std::system_error(error, std::generic_category(), "signalfd");
    }
    m_thread = std::thread([this] { watch(); });
}

SignalGuard::~SignalGuard()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    uint64_t one = 1;
    ssize_t ignored = write(m_stopFd, &one, sizeof one);
    (void)ignored;
    m_thread.join();
    closeDescriptors();
    // After a signal the deadline stays armed: closing the connection to a
    // server that does not answer must not keep the process either.
    if (signal() == 0)
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

void SignalGuard::closeDescriptors()
{
    for (int *fd : {&m_signalFd, &m_stopFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void SignalGuard::watch()
{
    int received = 0;
    while (received == 0) {
        pollfd waits[] = {{m_signalFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents)
            return;
        signalfd_siginfo info{};
        if (read(m_signalFd, &info, sizeof info) == sizeof info)
            received = static_cast<int>(info.ssi_signo);
    }
    m_signal = received;
    caught = received;
    m_cancel.request();
    struct sigaction action
    {
    };
    action.sa_handler = giveUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(2);
    std::lock_guard lock(m_mutex);
    if (!m_finished)
        m_cancelCalls();
}

} // namespace dravel::cli
