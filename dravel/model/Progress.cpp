#include "Progress.h"

#include "db/Cancellation.h"

namespace dravel {

namespace {
std::function<void()> &hook()
{
    static std::function<void()> h;
    return h;
}
} // namespace

void setProcessMessages(std::function<void()> h)
{
    hook() = std::move(h);
}

void processMessages()
{
    if (hook())
        hook()();
    // Where a run yields to the window is also where it stops when cancelled.
    throwIfCancelled();
}

} // namespace dravel
