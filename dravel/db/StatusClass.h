#pragma once

#include <cstdint>
#include <vector>

namespace dravel::fb {

// What a failure of the client library means for the run that met it.
enum class StatusClass
{
    Statement,      // this statement failed; the connection is usable
    ConnectionLost, // network errors, server or attachment shut down
    Cancelled,      // the attachment's cancel operation stopped the call
};

// Reads the error codes of a status vector, in order (see statusCodes).
StatusClass classifyStatus(const std::vector<intptr_t> &codes);

} // namespace dravel::fb
