/*
 * Sorts a failed call into one of three outcomes by which error codes are present, wherever they
 * stand in the vector.
 */
#include "StatusClass.h"

#include <algorithm>
#include <ibase.h>
#include <iterator>

namespace dravel::fb {

StatusClass classifyStatus(const std::vector<intptr_t> &codes)
{
    static constexpr intptr_t connectionLost[] = {
        isc_network_error, isc_net_read_err,       isc_net_write_err, isc_lost_db_connection,
        isc_conn_lost,     isc_att_shutdown,       isc_shutdown,      isc_net_server_shutdown,
        isc_bad_db_handle,
    };
    auto has = [&](intptr_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    // Tested before the connection codes, so a vector holding both kinds counts as cancelled.
    if (has(isc_cancelled))
        return StatusClass::Cancelled;
    if (std::any_of(std::begin(connectionLost), std::end(connectionLost), has))
        return StatusClass::ConnectionLost;
    // Any other code ends here, and so does an empty vector.
    return StatusClass::Statement;
}

} // namespace dravel::fb
