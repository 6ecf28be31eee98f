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
    // Whether the run has met the cancel (a checkpoint, or a server call
    // that the cancel stopped) and is on its way out. A cancel sent to the
    // server while no call was under way is lost, so whoever cancels sends
    // it again until the run has met it, and never after: past that point
    // the run is rolling back, which must not be cancelled.
    bool reached() const noexcept { return m_reached.load(); }
    void markReached() const noexcept { m_reached.store(true); }

private:
    std::atomic<bool> m_requested{false};
    mutable std::atomic<bool> m_reached{false};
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
// Marks the token of the run on this thread as reached (see
// CancelToken::reached); every Interrupted (Cancelled) does.
void markCancelReached() noexcept;

} // namespace dravel
