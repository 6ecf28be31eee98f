#pragma once

#include "DataFileReader.h"
#include "ShapedStatement.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

namespace db {
class PreparedStatement;
class Statement;
} // namespace db

class StatementRunner;

// The text of an EXECUTE BLOCK running `rows` statements of one shape (as
// readShapedStatement makes it) in a row: input parameters P0, P1, ... typed
// like the column each value fills or is compared with. Its one output row
// holds F, the first row that failed (-1 when none did; the rows before it
// stay, it and those after it did not happen), G, that row's error code,
// with `counts` R0, R1, ..., the rows each statement changed, and with
// `messages` (Firebird 4.0 and later) M, the failed row's whole message as
// RDB$ERROR(MESSAGE) gives it. A failure of the first row fails the block.
// Empty when the shape is not one of the forms an export writes.
std::string batchBlockSql(std::string_view shapeSql, size_t rows, bool counts,
                          bool messages = false);

// The message a statement that failed alone gives, from what RDB$ERROR(MESSAGE)
// said of it inside a block: the block's own place, its last line, goes, and
// the lines are joined as the client joins a status vector's. Nothing when
// the text does not end with that place (it was cut short).
std::optional<std::string> messageOutsideBlock(std::string_view handlerMessage);

// What became of one statement of a run.
struct StatementOutcome
{
    std::optional<uint64_t> changed;  // the rows an UPDATE changed
    std::optional<std::string> error; // the server's message when it failed
    bool foreignKey = false;          // it failed on a row another table lacks
};

// Runs the statements of a data file through a StatementRunner and reports
// each one's outcome, in file order. With batches on, consecutive statements
// of one prepared shape go to the server many rows per round trip in one
// EXECUTE BLOCK (see batchBlockSql). Every statement runs once, as it would
// alone: a block stops at its failing row, keeping those before it, and the
// rows after it go on in the next block; a block refused before any row ran
// runs its rows one by one. Outcomes of a batch are reported when it has run.
class BatchedStatements
{
public:
    using Report = std::function<void(const FileStatement &, const StatementOutcome &)>;

    BatchedStatements(db::Statement &statement, StatementRunner &runner, bool batches,
                      Report report);
    ~BatchedStatements();
    BatchedStatements(const BatchedStatements &) = delete;
    BatchedStatements &operator=(const BatchedStatements &) = delete;

    // Most rows in one block; at least 2.
    void setMaxRows(size_t rows);
    void run(FileStatement statement);
    // Runs what is still pending. Call before the transaction ends.
    void finish();
    // How many statements ran inside a block that succeeded.
    int64_t batchedRuns() const { return m_batchedRuns; }

private:
    struct Pending
    {
        FileStatement statement;
        std::vector<db::ParameterValue> values;
    };
    struct Block;

    void flush();
    // Returns how many rows, from `first` on, it settled (ran or reported).
    size_t runBatch(size_t first, size_t count);
    // Returns how many of the rows failed.
    size_t runOneByOne(size_t first, size_t count);
    StatementOutcome runAlone(const std::string &text);
    Block *blockFor(size_t count);
    // Whether the server tells a block's handler the error's whole message.
    bool blockKnowsMessages();
    size_t rowsPerBlock() const;

    db::Statement &m_statement;
    StatementRunner &m_runner;
    bool m_batches;
    Report m_report;
    size_t m_maxRows = 256;
    ShapedStatement m_shape;
    // Consecutive statements of one shape waiting for their block.
    std::string m_pendingSql;
    bool m_pendingCounts = false;
    std::vector<Pending> m_pending;
    size_t m_pendingBytes = 0;
    std::vector<std::unique_ptr<Block>> m_blocks; // most recently used first
    std::map<std::string, size_t> m_limits;       // fewer rows for some shapes
    int64_t m_batchedRuns = 0;
    std::optional<bool> m_messages;
};

} // namespace dravel
