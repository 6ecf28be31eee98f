/*
 * Checks how lists of Firebird status codes are sorted: network errors and shutdowns mean the
 * connection is lost, a cancel stands apart, and the rest shown here, even an empty list, counts
 * as the statement's own error.
 */
#include "db/StatusClass.h"

#include <gtest/gtest.h>
#include <ibase.h>

using namespace dravel::fb;

TEST(StatusClass, TellsLostConnectionsAndCancelsFromStatementErrors)
{
    struct Case
    {
        std::vector<intptr_t> codes;
        StatusClass expected;
    };
    const Case cases[] = {
        {{isc_network_error, isc_net_read_err}, StatusClass::ConnectionLost},
        {{isc_att_shutdown}, StatusClass::ConnectionLost},
        {{isc_shutdown}, StatusClass::ConnectionLost},
        {{isc_lost_db_connection}, StatusClass::ConnectionLost},
        {{isc_net_write_err}, StatusClass::ConnectionLost},
        {{isc_cancelled}, StatusClass::Cancelled},
        {{isc_unique_key_violation}, StatusClass::Statement},
        {{isc_foreign_key, isc_random}, StatusClass::Statement},
        {{}, StatusClass::Statement},
    };
    // An empty list has no first code to print.
    for (const Case &c : cases)
        EXPECT_EQ(classifyStatus(c.codes), c.expected) << (c.codes.empty() ? 0 : c.codes[0]);
}
