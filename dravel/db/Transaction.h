#pragma once

namespace Firebird {
class ITransaction;
}

namespace dravel::db {

class Connection;

// read_committed + rec_version, nowait by default. Rolled back when
// destroyed while still active.
class Transaction
{
public:
    explicit Transaction(Connection &connection, bool wait = false);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    Connection &connection() const { return m_connection; }
    void setWait(bool wait) { m_wait = wait; }

    void start();
    void commit();
    void rollback();
    bool isActive() const { return m_transaction != nullptr; }
    // Starts the transaction when none is active.
    Firebird::ITransaction *handle();

private:
    Connection &m_connection;
    bool m_wait;
    Firebird::ITransaction *m_transaction = nullptr;
};

} // namespace dravel::db
