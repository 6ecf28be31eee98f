#include "RowFetcher.h"

namespace dravel {

namespace {

// Rows per hand-over, and hand-overs that may wait: enough that neither
// thread waits for the other when the machine lends them time unevenly,
// still only a few thousand rows (a few megabytes without BLOBs). Each
// hand-over may wake the other thread, which costs a virtual machine tens
// of microseconds: large batches keep that rare.
constexpr size_t batchRows = 1024;
// Rows with long BLOBs end their batch sooner: a thousand photographs
// must not wait in memory.
constexpr size_t batchBytes = 2 << 20;
constexpr size_t waitingBatches = 6;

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
    // Read once: this object lives with the caller, whose thread writes
    // beside it at every row.
    db::Query &query = m_query;
    std::exception_ptr failure;
    while (!failure && !query.eof()) {
        Batch batch;
        {
            std::lock_guard lock(m_mutex);
            if (!m_spare.empty()) {
                batch = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        size_t rows = 0;
        size_t bytes = 0;
        try {
            for (; rows < batchRows && bytes < batchBytes && !query.eof(); query.next()) {
                if (batch.size() <= rows)
                    batch.emplace_back();
                query.readRow(batch[rows]);
                bytes += batch[rows].bytes();
                ++rows;
            }
        } catch (...) {
            // The rows read before the failure still go out, then the failure.
            failure = std::current_exception();
        }
        batch.resize(rows);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || m_ready.size() < waitingBatches; });
        if (m_stop)
            return;
        if (rows > 0)
            m_ready.push_back(std::move(batch));
        m_changed.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_failure = failure;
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
