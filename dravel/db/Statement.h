#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::db {

class Transaction;

// Executes one statement at a time in the given transaction. Named
// parameters (":NAME") are bound as texts; the server converts them to the
// column's type, and a text bound to a BLOB parameter becomes its content.
// A failing statement throws dravel::Error with the server's message and
// leaves the transaction usable. It never ends, replaces or starts that
// transaction: COMMIT, ROLLBACK, SET TRANSACTION and savepoint statements are
// refused before they run. A NUL byte inside a quoted literal travels as
// data (the literal is bound as a parameter); one outside fails the
// statement before it is sent.
class Statement
{
public:
    explicit Statement(Transaction &transaction);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Transaction &transaction() const { return m_transaction; }
    // Drops the text, the prepared statement and the parameter values.
    void close();
    // Windows-1252; one trailing ";" is accepted.
    void setSql(std::string sql);
    const std::string &sql() const { return m_sql; }
    // Throws when the text has no such parameter. execute() refuses to run
    // while a parameter of the text has no value.
    void setParamText(std::string_view name, std::string text);
    // Starts the transaction when none is active.
    void execute();
    // From now on only INSERT, UPDATE and UPDATE OR INSERT statements run;
    // any other fails before it runs ("Sentencia no permitida en un fichero
    // de datos"). The statements of a data file come from another machine.
    void setDataStatementsOnly(bool only) { m_dataStatementsOnly = only; }
    // On a NONE connection the caller's texts are UTF-8, or Windows-1252 once
    // this is set: each text parameter then reaches its column in the
    // column's own set (the server converts, or refuses), never as bytes
    // taken for another set. Binary BLOBs take the bytes as they are.
    void setWin1252Texts(bool win1252) { m_win1252Texts = win1252; }
    // The rows the last UPDATE changed; none after any other statement.
    std::optional<uint64_t> updatedRows() const { return m_updatedRows; }

private:
    struct Impl;
    Transaction &m_transaction;
    std::string m_sql;
    std::map<std::string, std::optional<std::string>, std::less<>> m_params;
    std::optional<uint64_t> m_updatedRows;
    bool m_dataStatementsOnly = false;
    bool m_win1252Texts = false;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dravel::db
