/*
 * Gives tests a throwaway Firebird database, with helpers to fill it and read it back. The
 * constructor makes a temporary folder, creates the database file in it, embedded or through the
 * server address, and opens the one connection that exec() and column() share. Both commit a
 * transaction of their own, so a second connection to the same database sees their results. Values
 * are also printed in a readable form for failure messages.
 */
#include "TempDatabase.h"

#include "db/Error.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace dravel {

void PrintTo(const Value &value, std::ostream *out)
{
    switch (value.kind()) {
    case Value::Kind::Empty: *out << "<empty>"; break;
    case Value::Kind::Null: *out << "<null>"; break;
    case Value::Kind::Integer: *out << "integer " << value.integerValue(); break;
    case Value::Kind::Boolean: *out << "boolean " << value.booleanValue(); break;
    case Value::Kind::Double: *out << "double " << value.doubleValue(); break;
    case Value::Kind::Single: *out << "single " << value.singleValue(); break;
    case Value::Kind::Decimal: *out << "decimal " << Value::decimalText(value.decimalValue()); break;
    case Value::Kind::DateTime:
        *out << (value.isTimeOfDay() ? "time " : "date-time ") << value.dateTimeValue();
        break;
    case Value::Kind::Text: {
        *out << "text \"";
        for (unsigned char c : value.textValue()) {
            // Bytes outside printable ASCII go out as hex: the Windows-1252 byte 0xED prints as
            // \xed. The stream then returns to decimal, or later numbers would print in hex.
            if (c >= 0x20 && c < 0x7F)
                *out << c;
            else
                *out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
        }
        *out << '"';
        break;
    }
    }
}

} // namespace dravel

namespace dravel::test {

TempDir::TempDir()
{
    // mkdtemp() replaces the six X's in place, so `pattern` holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "dravel-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // With an error code, remove_all() reports a failure instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string serverAddress()
{
    const char *address = std::getenv("DRAVEL_TEST_SERVER");
    // Outside CI a missing server skips the tests that need it; in CI it must be there, so
    // those tests fail rather than pass unseen (a failure recorded before the skip wins).
    if (!address || !*address) {
        if (const char *ci = std::getenv("CI"); ci && *ci)
            ADD_FAILURE() << "CI is set, but no private Firebird server runs "
                             "(DRAVEL_TEST_SERVER): scripts/test starts one";
        return "";
    }
    return address;
}

TempDatabase::TempDatabase(std::initializer_list<std::string> ddl, bool overServer,
                           const std::string &defaultCharacterSet)
{
    std::string path = m_dir.file("test.fdb").string();
    m_name = overServer ? serverAddress() + ":" + path : path;
    db::Connection::createDatabase(m_name, "SYSDBA", {}, defaultCharacterSet);
    m_connection.setDatabaseName(m_name);
    m_connection.open();
    exec(std::vector<std::string>(ddl));
}

TempDatabase::~TempDatabase()
{
    // An Error must not leave the destructor. The folder goes later, with m_dir, which is declared
    // first and so destroyed last.
    try {
        m_connection.close();
    } catch (const Error &) {
    }
}

void TempDatabase::exec(const std::vector<std::string> &statements)
{
    execute(m_connection, statements);
}

void execute(db::Connection &connection, const std::vector<std::string> &statements)
{
    for (const std::string &sql : statements) {
        // One transaction per statement, because Firebird lets a new table be used only after its
        // CREATE TABLE is committed.
        db::Transaction transaction(connection);
        db::Statement statement(transaction);
        statement.setSql(sql);
        statement.execute();
        transaction.commit();
    }
}

// Only texts and integers keep their content; other kinds, a double for instance, become
// "<value>", so a test that compares them needs a cast in its SQL.
std::vector<std::string> TempDatabase::column(const std::string &select)
{
    db::Transaction transaction(m_connection);
    db::Query query(transaction);
    query.setSql(select);
    std::vector<std::string> values;
    for (query.open(); !query.eof(); query.next()) {
        Value v = query.value(0);
        if (v.isNull())
            values.push_back("<null>");
        else if (v.kind() == Value::Kind::Text)
            values.push_back(v.textValue());
        else if (v.kind() == Value::Kind::Integer)
            values.push_back(std::to_string(v.integerValue()));
        else
            values.push_back("<value>");
    }
    transaction.commit();
    return values;
}

} // namespace dravel::test
