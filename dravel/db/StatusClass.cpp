#include "StatusClass.h"

#include <algorithm>
#include <ibase.h>
#include <iterator>

namespace dravel::fb {

StatusClass classifyStatus(const intptr_t *errors)
{
    static constexpr intptr_t connectionLost[] = {
        isc_network_error,      isc_net_read_err,        isc_net_write_err,
        isc_lost_db_connection, isc_conn_lost,           isc_att_shutdown,
        isc_shutdown,           isc_net_server_shutdown, isc_bad_db_handle,
    };
    if (!errors)
        return StatusClass::Statement;
    bool lost = false;
    for (size_t i = 0; errors[i] != isc_arg_end;) {
        intptr_t type = errors[i];
        if (type == isc_arg_gds) {
            intptr_t code = errors[i + 1];
            if (code == isc_cancelled)
                return StatusClass::Cancelled;
            if (std::find(std::begin(connectionLost), std::end(connectionLost), code) !=
                std::end(connectionLost))
                lost = true;
        }
        // A counted string takes a length and a pointer; every other
        // argument one value.
        i += type == isc_arg_cstring ? 3 : 2;
    }
    return lost ? StatusClass::ConnectionLost : StatusClass::Statement;
}

} // namespace dravel::fb
