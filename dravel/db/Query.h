#pragma once

#include "DateTime.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::db {

class Transaction;
struct PreparedSelect;

// A row taken off a query's cursor with the contents of its BLOBs, so that
// its values can be decoded while the query moves on (see Query::readRow).
class QueryRow
{
public:
    // What the row holds: its message and the contents of its BLOBs.
    size_t bytes() const
    {
        size_t total = m_message.size();
        for (const std::string &blob : m_blobs)
            total += blob.size();
        return total;
    }

private:
    friend class Query;
    std::vector<unsigned char> m_message;
    std::vector<std::string> m_blobs; // per BLOB column, in column order
};

// A read query that streams its rows from the server cursor: only the
// current row is held in memory. Opening starts the transaction when none is
// active. Every failure throws dravel::Error with the server's message.
class Query
{
public:
    explicit Query(Transaction &transaction);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Transaction &transaction() const { return m_transaction; }
    void close();
    // The SQL text, Windows-1252. Setting it closes and unprepares the query.
    void setSql(std::string sql);
    const std::string &sql() const { return m_sql; }
    // Over the network, a query with BLOB columns reads their lengths here
    // first (one statement), so that BLOBs that fit travel inside their
    // rows rather than in round trips of their own.
    void prepare();
    bool isPrepared() const;
    // Prepares when needed and moves to the first row.
    void open();
    bool isOpen() const;
    bool eof() const { return m_eof; }
    void next();
    // The number of rows the query returns, counted by the server in a
    // separate statement so the rows need not be fetched first (over the
    // network, by the one that prepare() runs to size the BLOBs that travel
    // inside their rows).
    int64_t countRows();

    int fieldCount() const;
    const std::string &fieldName(int index) const;
    // -1 when no column has this name (exact comparison).
    int fieldIndex(std::string_view name) const;
    bool isBlob(int index) const;
    // ARRAY columns have no value form: value() throws for a non-null one.
    bool isArray(int index) const;
    // Bytes rather than text: OCTETS columns and BLOBs other than text.
    bool isBinary(int index) const;
    // DATE, TIME or TIMESTAMP for date-time columns, Unknown for the rest.
    Temporal temporal(int index) const;
    // The current row's value; Null for SQL NULL. Throws for column kinds
    // that have no value form (ARRAY).
    Value value(int index) const;
    // Throws when no column has this name.
    Value value(std::string_view name) const;
    // Copies the current row into `row`, reading its BLOBs. Decoding a
    // copied row with value(row, index) touches neither the server nor the
    // cursor, so another thread may do it while this one fetches.
    void readRow(QueryRow &row) const;
    Value value(const QueryRow &row, int index) const;
    // How many BLOB columns travel inside the rows (see prepare()).
    int inlinedBlobs() const;
    // Whether the copied row's value is NULL, for any column kind (ARRAY too).
    bool isNull(const QueryRow &row, int index) const;

private:
    struct Impl;
    std::optional<int64_t> inlineBlobs(PreparedSelect &prepared, const std::string &sql);

    Transaction &m_transaction;
    std::string m_sql;
    bool m_eof = true;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dravel::db
