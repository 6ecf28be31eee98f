/*
 * Keeps prepared statements, and refusals to prepare, in a short list ordered by last use, which
 * one lookup searches, fills and reorders.
 */
#include "PreparedStatements.h"

#include "db/CodePage.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/PreparedStatement.h"

#include <algorithm>

namespace dravel {

// At least one slot: with none, find would call pop_back on an empty list.
PreparedStatements::PreparedStatements(db::Transaction &transaction, size_t capacity)
    : m_transaction(transaction), m_capacity(std::max<size_t>(1, capacity))
{
}

PreparedStatements::~PreparedStatements() = default;

// The returned reference lasts until its entry is evicted; reordering does not disturb it, because
// the statement lives on the heap.
db::PreparedStatement &PreparedStatements::find(const std::string &sql)
{
    auto hit = std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const Entry &entry) { return entry.sql == sql; });
    if (hit == m_entries.end()) {
        Entry entry{sql, nullptr, {}, {}};
        try {
            entry.statement = std::make_unique<db::PreparedStatement>(m_transaction, sql);
            if (!entry.statement->isDataStatement()) {
                entry.statement.reset();
                entry.refusal = "Sentencia no permitida en un fichero de datos"_w;
            }
        } catch (const Interrupted &) {
            throw; // ends the whole run
        } catch (const Error &e) {
            entry.refusal = e.what();
            entry.codes = e.serverCodes();
        }
        // Refusals take up slots too, and an evicted one is asked of the server again.
        if (m_entries.size() == m_capacity)
            m_entries.pop_back();
        m_entries.insert(m_entries.begin(), std::move(entry));
    } else {
        // Moves the hit to the front and shifts those before it back by one.
        std::rotate(m_entries.begin(), hit, hit + 1);
    }
    Entry &entry = m_entries.front();
    if (!entry.statement)
        throw Error(entry.refusal, entry.codes);
    return *entry.statement;
}

} // namespace dravel
