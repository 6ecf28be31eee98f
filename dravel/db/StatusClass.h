#pragma once

#include <cstdint>

namespace dravel::fb {

// What a failure of the client library means for the run that met it.
enum class StatusClass
{
    Statement,      // this statement failed; the connection is usable
    ConnectionLost, // network errors, server or attachment shut down
    Cancelled,      // the attachment's cancel operation stopped the call
};

// Reads the codes of a status vector's errors (isc_arg_gds entries).
StatusClass classifyStatus(const intptr_t *errors);

} // namespace dravel::fb
