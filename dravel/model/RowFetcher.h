#pragma once

#include "db/Value.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace dravel {

namespace db {
class Query;
}

// Reads the rows of an open query on a thread of its own, from its current
// row on, while the caller turns the rows already read into statements. Rows
// travel in batches; a few batches at most wait in between, so memory stays
// flat whatever the row count. Nothing else may use the query (or its
// transaction) until the fetcher is gone; destroying it stops the thread.
class RowFetcher
{
public:
    using Row = std::vector<Value>;

    explicit RowFetcher(db::Query &query);
    ~RowFetcher();
    RowFetcher(const RowFetcher &) = delete;
    RowFetcher &operator=(const RowFetcher &) = delete;

    // The next row (one value per column); false after the last. Throws
    // what reading the rows threw, after the rows read before it.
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
