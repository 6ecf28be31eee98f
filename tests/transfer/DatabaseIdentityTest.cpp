/*
 * Checks how the host is cut out of a database name and how a host is judged to be the local
 * machine. The two functions are tested apart, with no database opened.
 */
#include "transfer/DatabaseIdentity.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

using namespace dravel;

TEST(DatabaseIdentity, TheHostOfEverySpellingOfADatabaseName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/srv/pos.fdb", ""},
        {"./pos.fdb", ""},
        {"127.0.0.1:/srv/pos.fdb", "127.0.0.1"},
        {"127.1/3050:/srv/pos.fdb", "127.1"},
        {"LOCALHOST/gds_db:pos", "LOCALHOST"},
        {"[::1]/3050:/srv/pos.fdb", "::1"},
        {"inet://127.0.0.01:3050//srv/pos.fdb", "127.0.0.01"},
        {"inet4://tienda/srv/pos.fdb", "tienda"},
        {"inet6://[::1]:3050/pos", "::1"},
    };
    for (const auto &[name, host] : cases)
        EXPECT_EQ(databaseHost(name), host) << name;
}

TEST(DatabaseIdentity, LoopbackInAnySpellingAndTheMachinesOwnNamesAreThisMachine)
{
    for (const char *host : {"127.0.0.1", "127.1", "127.0.0.01", "127.9.9.9", "0.0.0.0", "::1",
                             "localhost", "LOCALHOST", "Localhost"})
        EXPECT_TRUE(isThisMachine(host)) << host;
    char name[256] = {};
    // One byte less than the zeroed buffer keeps a terminator even if the name is cut.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    // A machine whose own name does not resolve (no line in /etc/hosts) is
    // reached by no client under that name either.
    addrinfo *resolved = nullptr;
    if (getaddrinfo(name, nullptr, nullptr, &resolved) == 0) {
        freeaddrinfo(resolved);
        EXPECT_TRUE(isThisMachine(name)) << name;
    }
    // TEST-NET-1 (RFC 5737) is nobody's address.
    EXPECT_FALSE(isThisMachine("192.0.2.1"));
    // The .invalid domain never resolves, so a failed lookup must count as another machine.
    EXPECT_FALSE(isThisMachine("no-such-host.invalid"));
}
