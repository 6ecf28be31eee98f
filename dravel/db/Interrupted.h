#pragma once

#include "Cancellation.h"
#include "Error.h"

namespace dravel {

// A failure that ends a whole run at once rather than one row or statement:
// the connection to the server is gone, or the run was cancelled. Whoever
// catches dravel::Error to go on with the next row, statement or table must
// let this one pass.
class Interrupted : public Error
{
public:
    enum class Reason
    {
        ConnectionLost,
        Cancelled
    };

    Interrupted(Reason reason, const std::string &message, std::vector<intptr_t> serverCodes = {})
        : Error(message, std::move(serverCodes)), m_reason(reason)
    {
        if (reason == Reason::Cancelled)
            markCancelReached();
    }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

} // namespace dravel
