#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dravel {

namespace db {
class PreparedStatement;
class Transaction;
} // namespace db

// The prepared statements of the most recent statement shapes of a run (in
// practice one per table and mode), so that a shape is prepared once rather
// than once per row. The least recently used goes when the cache is full.
class PreparedStatements
{
public:
    explicit PreparedStatements(db::Transaction &transaction, size_t capacity = 16);
    ~PreparedStatements();
    PreparedStatements(const PreparedStatements &) = delete;
    PreparedStatements &operator=(const PreparedStatements &) = delete;

    // The statement prepared for `sql`, preparing it on first use. Throws
    // dravel::Error with the server's refusal, or "Sentencia no permitida en
    // un fichero de datos" when it is no INSERT, UPDATE or UPDATE OR INSERT
    // (a refusal is remembered too: the server is not asked again). A lost
    // connection or a cancel propagates as Interrupted.
    db::PreparedStatement &find(const std::string &sql);

private:
    struct Entry
    {
        std::string sql;
        std::unique_ptr<db::PreparedStatement> statement;
        std::string refusal; // why there is no statement
        std::vector<intptr_t> codes;
    };
    db::Transaction &m_transaction;
    size_t m_capacity;
    std::vector<Entry> m_entries; // most recently used first
};

} // namespace dravel
