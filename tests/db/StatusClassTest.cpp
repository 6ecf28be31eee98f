#include "db/StatusClass.h"

#include <gtest/gtest.h>
#include <ibase.h>

using namespace dravel::fb;

TEST(StatusClass, TellsLostConnectionsAndCancelsFromStatementErrors)
{
    const char *text = "server";
    struct Case
    {
        std::vector<intptr_t> errors;
        StatusClass expected;
    };
    const Case cases[] = {
        {{isc_arg_gds, isc_network_error, isc_arg_string, (intptr_t)text, isc_arg_gds,
          isc_net_read_err, isc_arg_end},
         StatusClass::ConnectionLost},
        {{isc_arg_gds, isc_att_shutdown, isc_arg_end}, StatusClass::ConnectionLost},
        {{isc_arg_gds, isc_shutdown, isc_arg_string, (intptr_t)text, isc_arg_end},
         StatusClass::ConnectionLost},
        {{isc_arg_gds, isc_lost_db_connection, isc_arg_end}, StatusClass::ConnectionLost},
        {{isc_arg_gds, isc_cancelled, isc_arg_end}, StatusClass::Cancelled},
        // A counted string is skipped whole, whatever its pointer holds.
        {{isc_arg_cstring, isc_net_read_err, (intptr_t)text, isc_arg_gds, isc_unique_key_violation,
          isc_arg_end},
         StatusClass::Statement},
        {{isc_arg_gds, isc_unique_key_violation, isc_arg_number, isc_net_read_err, isc_arg_end},
         StatusClass::Statement},
        {{isc_arg_end}, StatusClass::Statement},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classifyStatus(c.errors.data()), c.expected) << c.errors[1];
}
