/*
 * Executes statements in a temporary database and reads the results back after the commit. Values
 * are set by parameter name and as text whatever the column's type, and each parameter needs one
 * before execute(). A refused or failed statement must leave both the statement object and its
 * transaction fit for further work.
 */
#include "support/TempDatabase.h"

#include "db/Error.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

using namespace dravel;

TEST(Statement, BindsNamedParametersAsTextsAndBlobs)
{
    test::TempDatabase database({
        "CREATE TABLE P (I INTEGER, S VARCHAR(20) CHARACTER SET WIN1252, "
        "T BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, X BLOB SUB_TYPE BINARY, D DATE)",
    });
    db::Transaction transaction(database.connection());
    db::Statement statement(transaction);
    // The ":S" inside the literal is text, not a parameter.
    statement.setSql("INSERT INTO P (I, S, T, X, D) VALUES (:I, ':S' || :S, :T, :X, :D);");
    statement.setParamText("I", "42");
    statement.setParamText("S", "\xD1");
    statement.setParamText("T", "It's \xE9\r\nVIP");
    statement.setParamText("X", std::string("\x00\xFF", 2));
    EXPECT_THROW(statement.setParamText("NOPE", "1"), Error);
    // A parameter never set is refused, not taken for NULL.
    try {
        statement.execute();
        // Unlike FAIL(), this does not leave the test, so the remaining checks still run.
        ADD_FAILURE() << "ran without :D";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "Par\xE1metro sin valor: :D");
    }
    // The month comes first: 15 can only be the day, which the EXTRACT below confirms. The refused
    // execute() above has kept the other values, so only this one is added.
    statement.setParamText("D", "03/15/2021");
    statement.execute();
    transaction.commit();

    EXPECT_EQ(database.column("SELECT I FROM P"), std::vector<std::string>{"42"});
    // The quoted ":S" stays as it is and the bound byte D1 follows it.
    EXPECT_EQ(database.column("SELECT S FROM P"), std::vector<std::string>{":S\xD1"});
    EXPECT_EQ(database.column("SELECT T FROM P"), std::vector<std::string>{"It's \xE9\r\nVIP"});
    EXPECT_EQ(database.column("SELECT X FROM P"),
              std::vector<std::string>{std::string("\x00\xFF", 2)});
    EXPECT_EQ(database.column("SELECT EXTRACT(DAY FROM D) FROM P"), std::vector<std::string>{"15"});
}

TEST(Statement, FailureLeavesTheTransactionUsable)
{
    test::TempDatabase database({"CREATE TABLE K (I INTEGER PRIMARY KEY)"});
    db::Transaction transaction(database.connection());
    db::Statement statement(transaction);
    statement.setSql("INSERT INTO K VALUES (1)");
    statement.execute();
    // The same key again: the primary key makes this second insert fail on execute().
    statement.setSql("INSERT INTO K VALUES (1)");
    try {
        statement.execute();
        FAIL() << "duplicate key accepted";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("PRIMARY"), std::string::npos) << e.what();
    }
    statement.setSql("INSERT INTO K VALUES (2)");
    statement.execute();
    EXPECT_TRUE(transaction.isActive());
    transaction.commit();
    // Row 1 shows that the failure undid only its own statement, row 2 that work could go on in
    // the same transaction.
    EXPECT_EQ(database.column("SELECT I FROM K ORDER BY I"), (std::vector<std::string>{"1", "2"}));
}
