/*
 * Checks the rewriting of named parameters into "?" marks, along with the list of names that tells
 * which value goes to which mark. Quoted texts, quoted identifiers, comments and double colons
 * must come through untouched.
 */
#include "db/SqlParameters.h"

#include <gtest/gtest.h>

using dravel::db::toPositionalParameters;

TEST(SqlParameters, ReplacesNamesOutsideQuotesAndComments)
{
    struct Case
    {
        const char *sql;
        const char *positional;
        std::vector<std::string> names;
    };
    // A name used twice is listed twice, one entry for each mark. Only one closing semicolon goes,
    // with the blanks after it: "T;;" keeps "T;".
    const Case cases[] = {
        {"INSERT INTO T VALUES (:A, :B_2$)", "INSERT INTO T VALUES (?, ?)", {"A", "B_2$"}},
        {"UPDATE T SET A=:A WHERE A=:A;", "UPDATE T SET A=? WHERE A=?", {"A", "A"}},
        {"SELECT ':A', \":B\" FROM T", "SELECT ':A', \":B\" FROM T", {}},
        {"SELECT 'it''s :A' || :B FROM T", "SELECT 'it''s :A' || ? FROM T", {"B"}},
        {"VALUES (::BLOB::'x')", "VALUES (::BLOB::'x')", {}},
        {"VALUES (:BLOB1,:BLOB2) ; ", "VALUES (?,?) ", {"BLOB1", "BLOB2"}},
        {"SELECT 1 -- :A\nFROM T /* :B */", "SELECT 1 -- :A\nFROM T /* :B */", {}},
        {"SELECT ';' FROM T;;", "SELECT ';' FROM T;", {}},
        {"SELECT 'open :A", "SELECT 'open :A", {}},
    };
    for (const Case &c : cases) {
        auto result = toPositionalParameters(c.sql);
        EXPECT_EQ(result.sql, c.positional) << c.sql;
        EXPECT_EQ(result.names, c.names) << c.sql;
    }
}
