#include "Cancellation.h"

#include "Interrupted.h"

namespace dravel {

namespace {

// The token of the run this thread works for; the runs' checkpoints sit deep
// in the model and the transfer code, which need not carry it along.
thread_local const CancelToken *current = nullptr;

} // namespace

CancelScope::CancelScope(const CancelToken &token) noexcept : m_previous(current)
{
    current = &token;
}

CancelScope::~CancelScope()
{
    current = m_previous;
}

bool cancelRequested() noexcept
{
    return current && current->requested();
}

void throwIfCancelled()
{
    if (cancelRequested())
        throw Interrupted(Interrupted::Reason::Cancelled, "Proceso cancelado");
}

} // namespace dravel
