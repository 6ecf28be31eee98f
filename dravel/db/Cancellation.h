#pragma once

#include <atomic>

namespace dravel {

// A request to stop one run. Whoever starts a run owns its token and may
// request it from any thread (a signal watcher, a window's Escape); the
// thread doing the run's work installs it with CancelScope, and the run's
// checkpoints (between rows and statements, while a file waits to be
// opened) look at the token of their own thread and then fail with
// Interrupted (Cancelled). A token serves one run only: a cancel that comes
// as a run ends is left with that run and never ends the next one.
class CancelToken
{
public:
    void request() noexcept { m_requested.store(true); }
    bool requested() const noexcept { return m_requested.load(); }

private:
    std::atomic<bool> m_requested{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

// Makes `token` the cancel of the run on this thread for the scope's life.
class CancelScope
{
public:
    explicit CancelScope(const CancelToken &token) noexcept;
    ~CancelScope();
    CancelScope(const CancelScope &) = delete;
    CancelScope &operator=(const CancelScope &) = delete;

private:
    const CancelToken *m_previous;
};

// Whether the run on this thread was asked to stop; false outside a run.
bool cancelRequested() noexcept;
// Throws Interrupted (Cancelled, "Proceso cancelado") when it was.
void throwIfCancelled();

} // namespace dravel
