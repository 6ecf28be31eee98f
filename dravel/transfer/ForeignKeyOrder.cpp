/*
 * Sorts tables so that masters come before the tables that refer to them, by taking the first
 * ready table again and again. The overload with a connection reads every foreign key of the
 * database and passes the pairs to the other one, which needs no database.
 */
#include "ForeignKeyOrder.h"

#include "db/Query.h"
#include "db/Transaction.h"

#include <algorithm>
#include <set>

namespace dravel {

std::vector<std::string>
foreignKeyOrder(const std::vector<std::string> &tables,
                const std::vector<std::pair<std::string, std::string>> &references)
{
    std::set<std::string> listed(tables.begin(), tables.end());
    std::vector<std::string> order;
    std::set<std::string> placed;
    std::vector<std::string> left = tables;
    // A table is held back only by a listed master, other than itself, that is not placed yet.
    auto ready = [&](const std::string &table) {
        return std::none_of(references.begin(), references.end(), [&](const auto &r) {
            return r.first == table && r.second != table && listed.count(r.second) &&
                   !placed.count(r.second);
        });
    };
    while (!left.empty()) {
        // The first table, in the given order, whose masters are all placed;
        // in a cycle none is, and the first one left goes.
        auto next = std::find_if(left.begin(), left.end(), ready);
        // With A and B referring to each other, A goes first and B is then ready. Each turn
        // removes one table, so the loop ends whatever the references are.
        if (next == left.end())
            next = left.begin();
        placed.insert(*next);
        order.push_back(*next);
        left.erase(next);
    }
    return order;
}

std::vector<std::string> foreignKeyOrder(db::Connection &connection,
                                         const std::vector<std::string> &tables)
{
    db::Transaction transaction(connection);
    db::Query query(transaction);
    query.setSql(
        "SELECT TRIM(TRAILING FROM FK.RDB$RELATION_NAME), "
        "TRIM(TRAILING FROM PK.RDB$RELATION_NAME) "
        "FROM RDB$RELATION_CONSTRAINTS FK "
        "JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = FK.RDB$CONSTRAINT_NAME "
        "JOIN RDB$RELATION_CONSTRAINTS PK ON PK.RDB$CONSTRAINT_NAME = REF.RDB$CONST_NAME_UQ "
        "WHERE FK.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'");
    // Pairs are (referring table, master). Names are compared exactly with those in `tables`,
    // which is why the query trims the padding.
    std::vector<std::pair<std::string, std::string>> references;
    for (query.open(); !query.eof(); query.next())
        references.emplace_back(query.value(0).textValue(), query.value(1).textValue());
    query.close();
    transaction.commit();
    return foreignKeyOrder(tables, references);
}

} // namespace dravel
