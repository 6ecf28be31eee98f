#include "Progress.h"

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
}

} // namespace dravel
