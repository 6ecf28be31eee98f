#pragma once

#include "db/Cancellation.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

namespace dravel::db {
class Connection;
}

namespace dravel::cli {

// Turns SIGINT and SIGTERM into a cancel of the run under way: the run's
// token (its own, made the token of the creating thread for the guard's
// life) is requested and the statement running on `connection` is cancelled
// through its attachment. When the process has not ended 2 seconds later (a
// server that does not answer), it ends anyway with 128 + the signal; the
// runs write and commit nothing before they end, so nothing is lost.
//
// Create it before the connection opens: the signals are blocked in this
// thread and in every thread started after it (the client library's), and
// one thread of its own waits for them or for the end of the run.
class SignalGuard
{
public:
    explicit SignalGuard(db::Connection &connection);
    // The same for a run over many connections: `cancel` stops the calls
    // running on them, from the guard's thread.
    explicit SignalGuard(std::function<void()> cancel);
    ~SignalGuard();
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

    // The run's token; threads that work for the run install it with
    // CancelScope.
    const CancelToken &token() const { return m_cancel; }
    // 0, or the signal that cancelled the run.
    int signal() const { return m_signal.load(); }
    // The exit status of a cancelled run: 130 for SIGINT, 143 for SIGTERM.
    int exitStatus() const { return 128 + signal(); }

private:
    void watch();
    void closeDescriptors();

    std::function<void()> m_cancelCalls;
    CancelToken m_cancel;
    CancelScope m_scope{m_cancel};
    sigset_t m_previousMask;
    std::atomic<int> m_signal{0};
    int m_signalFd = -1; // the run's signals, read by the thread
    int m_stopFd = -1;   // written when the run ends, so the thread ends at once
    std::mutex m_mutex; // keeps the connection from going while it is cancelled
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace dravel::cli
