#pragma once

#include <string>
#include <vector>

namespace dravel {

namespace db {
class Connection;
}

// The tables in an order where every table comes after the tables its
// foreign keys refer to, so that its rows find theirs already there. Where
// no key decides, and inside a cycle of keys, the given order stays.
// Keys to tables outside the list, and a table's keys to itself, are left
// aside. Throws dravel::Error from the database.
std::vector<std::string> foreignKeyOrder(db::Connection &connection,
                                         const std::vector<std::string> &tables);

// The same on given references: each pair is (table, table it refers to).
std::vector<std::string>
foreignKeyOrder(const std::vector<std::string> &tables,
                const std::vector<std::pair<std::string, std::string>> &references);

} // namespace dravel
