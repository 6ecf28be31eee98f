/*
 * Checks foreignKeyOrder against a table of cases, each with the tables as listed, the pairs of
 * referring and referred table, and the order expected back, in which a referred table goes before
 * the one pointing at it.
 */
#include "transfer/ForeignKeyOrder.h"

#include <gtest/gtest.h>

using namespace dravel;

TEST(ForeignKeyOrder, MastersComeFirstAndTheGivenOrderStaysWhereNoKeyDecides)
{
    using References = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        const char *what;
        std::vector<std::string> tables;
        References references;
        std::vector<std::string> order;
    };
    // In the unrelated case B waits for A, so X and A pass it and Y stays last. In the cycle JOB
    // depends on nothing and goes first.
    const Case cases[] = {
        {"no keys", {"C", "A", "B"}, {}, {"C", "A", "B"}},
        {"a chain in reverse",
         {"ITEMS", "ORDERS", "CUSTOMERS"},
         {{"ITEMS", "ORDERS"}, {"ORDERS", "CUSTOMERS"}},
         {"CUSTOMERS", "ORDERS", "ITEMS"}},
        {"unrelated tables keep their places",
         {"B", "X", "A", "Y"},
         {{"B", "A"}},
         {"X", "A", "B", "Y"}},
        {"a key to itself", {"EMPLOYEE", "DEPT"}, {{"EMPLOYEE", "EMPLOYEE"}}, {"EMPLOYEE", "DEPT"}},
        {"a key to a table not listed", {"B", "A"}, {{"B", "OTHER"}}, {"B", "A"}},
        {"a cycle: the first one left goes",
         {"DEPT", "EMP", "JOB"},
         {{"DEPT", "EMP"}, {"EMP", "DEPT"}, {"EMP", "JOB"}},
         {"JOB", "DEPT", "EMP"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(foreignKeyOrder(c.tables, c.references), c.order) << c.what;
}
