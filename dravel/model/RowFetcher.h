#pragma once

#include "db/Query.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace dravel {

// Fetches the rows of an open query on a thread of its own, from its current
// row on, while the caller decodes and writes the rows already fetched (see
// Query::value(row, index)). Rows travel in batches; a few batches at most
// wait in between, so memory stays flat whatever the row count. Nothing else
// may use the query's cursor or transaction until the fetcher is gone;
// destroying it stops the thread.
class RowFetcher
{
public:
    using Row = db::QueryRow;

    explicit RowFetcher(db::Query &query);
    ~RowFetcher();
    RowFetcher(const RowFetcher &) = delete;
    RowFetcher &operator=(const RowFetcher &) = delete;

    // The next row; false after the last. Throws what fetching threw, after
    // the rows fetched before it.
    bool next(const Row *&row);

private:
    using Batch = std::vector<Row>;

    void fetch();

    db::Query &m_query;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    std::vector<Batch> m_spare; // emptied batches, reused for their rows' memory
    bool m_done = false;        // the thread wrote its last batch
    bool m_stop = false;        // the caller wants no more rows
    std::exception_ptr m_failure;
    Batch m_current;
    size_t m_position = 0;
    std::thread m_thread;
};

} // namespace dravel
