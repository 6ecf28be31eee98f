/*
 * Checks that the name alone decides whether a connection counts as remote: a host before a colon
 * or an inet URL does, while a drive letter or a colon after a slash stays local.
 */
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
