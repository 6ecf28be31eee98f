/*
 * Both functions work on the server's status vector: one builds a vector around a lone code and
 * has it formatted, the other searches an error's codes for the stack trace entry.
 */
#include "ServerMessage.h"

#include "FbApi.h"

#include <algorithm>
#include <ibase.h>

namespace dravel::db {

std::string messageOfCode(intptr_t code)
{
    Firebird::IStatus *status = fb::master()->getStatus();
    // Its parameters are unknown: each shows as "?".
    static const char unknown[] = "?";
    // The vector holds integers, so a string argument goes in as its address.
    const intptr_t arg = reinterpret_cast<intptr_t>(unknown);
    const intptr_t vector[] = {isc_arg_gds,    code, isc_arg_string, arg, isc_arg_string, arg,
                               isc_arg_string, arg,  isc_arg_string, arg, isc_arg_string, arg,
                               isc_arg_end};
    status->setErrors(vector);
    std::string text;
    try {
        text = fb::formatStatus(status);
    } catch (...) {
        // The status must be disposed of by hand on this path too, or a formatting failure would
        // leak it.
        status->dispose();
        throw;
    }
    status->dispose();
    return text;
}

bool raisedInsideBlock(const Error &error)
{
    const std::vector<intptr_t> &codes = error.serverCodes();
    return std::find(codes.begin(), codes.end(), isc_stack_trace) != codes.end();
}

} // namespace dravel::db
