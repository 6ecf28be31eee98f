/*
 * Checks which database names a connection takes for a server's, and that its wire is compressed
 * only on request. The first test never opens a connection; the second needs the private server.
 */
#include "support/TempDatabase.h"

#include "db/Connection.h"

#include <gtest/gtest.h>

using namespace dravel;

TEST(Connection, TellsServerNamesFromLocalPaths)
{
    const std::vector<std::pair<std::string, bool>> names = {
        {"/var/db/shop.fdb", false},
        {"shop.fdb", false},
        {"./a:b.fdb", false},
        {"/data/a:b.fdb", false},
        {"C:\\data\\shop.fdb", false},
        {"server:/var/db/shop.fdb", true},
        {"127.0.0.1/3051:/var/db/shop.fdb", true},
        {"localhost:shop", true},
        {"inet://server/shop", true},
    };
    for (const auto &[name, remote] : names) {
        db::Connection connection;
        connection.setDatabaseName(name);
        EXPECT_EQ(connection.isRemote(), remote) << name;
    }
}

TEST(Connection, CompressesTheWireOnlyWhenAsked)
{
    if (test::serverAddress().empty())
        GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
    test::TempDatabase database({}, true);
    for (bool compress : {false, true}) {
        db::Connection connection;
        connection.setDatabaseName(database.name());
        connection.setWireCompression(compress);
        connection.open();
        // The client library finds zlib at run time, or does not compress.
        EXPECT_EQ(connection.isWireCompressed(), compress);
    }
    // An embedded database has no wire, so asking for compression still reports false. The
    // connection is reopened with the setting already in place.
    test::TempDatabase embedded;
    embedded.connection().setWireCompression(true);
    embedded.connection().close();
    embedded.connection().open();
    EXPECT_FALSE(embedded.connection().isWireCompressed());
}
