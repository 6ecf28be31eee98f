/*
 * Holds the process-wide cancel flag; a request stays set until clearCancel, so later checks keep
 * throwing.
 */
#include "Cancellation.h"

#include "Interrupted.h"

#include <atomic>

namespace dravel {

namespace {

std::atomic<bool> requested{false};
// A signal handler must not wait for a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

void requestCancel() noexcept
{
    requested.store(true);
}

void clearCancel() noexcept
{
    requested.store(false);
}

bool cancelRequested() noexcept
{
    return requested.load();
}

void throwIfCancelled()
{
    if (cancelRequested())
        throw Interrupted(Interrupted::Reason::Cancelled, "Proceso cancelado");
}

} // namespace dravel
