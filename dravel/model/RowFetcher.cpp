#include "RowFetcher.h"

#include "db/Query.h"

namespace dravel {

namespace {

// Rows per hand-over, and hand-overs that may wait: enough to keep both
// threads busy without holding more than a few hundred rows.
constexpr size_t batchRows = 64;
constexpr size_t waitingBatches = 4;

} // namespace

RowFetcher::RowFetcher(db::Query &query) : m_query(query), m_thread([this] { fetch(); }) {}

RowFetcher::~RowFetcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void RowFetcher::fetch()
{
    int columns = m_query.fieldCount();
    try {
        while (!m_query.eof()) {
            Batch batch;
            {
                std::lock_guard lock(m_mutex);
                if (!m_spare.empty()) {
                    batch = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            size_t rows = 0;
            for (; rows < batchRows && !m_query.eof(); ++rows, m_query.next()) {
                if (batch.size() <= rows)
                    batch.emplace_back();
                Row &row = batch[rows];
                row.resize(static_cast<size_t>(columns));
                for (int c = 0; c < columns; ++c)
                    row[static_cast<size_t>(c)] = m_query.value(c);
            }
            batch.resize(rows);
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || m_ready.size() < waitingBatches; });
            if (m_stop)
                return;
            m_ready.push_back(std::move(batch));
            m_changed.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_changed.notify_all();
}

bool RowFetcher::next(const Row *&row)
{
    if (m_position < m_current.size()) {
        row = &m_current[m_position++];
        return true;
    }
    std::unique_lock lock(m_mutex);
    if (!m_current.empty())
        m_spare.push_back(std::move(m_current));
    m_changed.wait(lock, [&] { return !m_ready.empty() || m_done; });
    if (m_ready.empty()) {
        m_current.clear();
        if (m_failure)
            std::rethrow_exception(m_failure);
        return false;
    }
    m_current = std::move(m_ready.front());
    m_ready.pop_front();
    m_changed.notify_all();
    lock.unlock();
    m_position = 1;
    row = &m_current[0];
    return true;
}

} // namespace dravel
