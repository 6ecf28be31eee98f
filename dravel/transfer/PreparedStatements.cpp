/*
 * Looks statements up by their exact text in a vector kept in order of use, and prepares on a
 * miss. The transaction is held by reference, so it must outlive the cache, and a returned pointer
 * lasts only until a later find evicts its entry.
 */
#include "PreparedStatements.h"

#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/PreparedStatement.h"

#include <algorithm>

namespace dravel {

PreparedStatements::PreparedStatements(db::Transaction &transaction, size_t capacity)
    : m_transaction(transaction), m_capacity(std::max<size_t>(1, capacity))
{
}

PreparedStatements::~PreparedStatements() = default;

db::PreparedStatement *PreparedStatements::find(const std::string &sql)
{
    auto hit = std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const Entry &entry) { return entry.sql == sql; });
    if (hit == m_entries.end()) {
        Entry entry{sql, nullptr};
        try {
            entry.statement = std::make_unique<db::PreparedStatement>(m_transaction, sql);
            if (!entry.statement->isDataStatement())
                entry.statement.reset();
        } catch (const Interrupted &) {
            throw; // ends the whole run
        } catch (const Error &) {
        }
        if (m_entries.size() == m_capacity)
            m_entries.pop_back();
        m_entries.insert(m_entries.begin(), std::move(entry));
        return m_entries.front().statement.get();
    }
    // Moves the hit to the front: with A, B, C, a hit on C leaves C, A, B.
    std::rotate(m_entries.begin(), hit, hit + 1);
    return m_entries.front().statement.get();
}

} // namespace dravel
