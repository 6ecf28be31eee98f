#include "BatchedStatements.h"

#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/PreparedStatement.h"
#include "db/Statement.h"
#include "StatementRunner.h"

#include <algorithm>
#include <bit>
#include <cctype>

namespace dravel {

namespace {

// The server takes a block's input parameters in one message; staying well
// below its limits (a message of 64 KB, a statement's parameter count)
// keeps a block from failing on size alone. A block that fails although
// each of its rows runs alone halves the rows of its shape.
constexpr size_t maxBlockParameters = 1500;
constexpr size_t maxBlockBytes = 32 * 1024;
// Prepared blocks kept: a few sizes for each shape of a run.
constexpr size_t blockCacheSize = 32;

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// The name that ends just before `end` in `text`.
std::string_view nameBefore(std::string_view text, size_t end)
{
    size_t start = end;
    while (start > 0 && isNameChar(text[start - 1]))
        --start;
    return text.substr(start, end - start);
}

// The column each "?" of a shape stands for: the name before "=?" in
// assignments and conditions, else the next name of the column list.
bool shapeColumns(std::string_view sql, std::string_view &table,
                  std::vector<std::string_view> &columns)
{
    size_t start = 0;
    for (std::string_view head : {"INSERT INTO ", "UPDATE OR INSERT INTO ", "UPDATE "}) {
        if (sql.starts_with(head)) {
            start = head.size();
            break;
        }
    }
    if (start == 0)
        return false;
    size_t end = start;
    while (end < sql.size() && isNameChar(sql[end]))
        ++end;
    table = sql.substr(start, end - start);
    if (table.empty())
        return false;

    std::vector<std::string_view> listed;
    if (end < sql.size() && sql[end] == '(') {
        size_t close = sql.find(')', end);
        if (close == std::string_view::npos)
            return false;
        for (size_t i = end + 1; i <= close; ++i)
            if (sql[i] == ',' || sql[i] == ')')
                listed.push_back(nameBefore(sql, i));
    }
    size_t next = 0;
    for (size_t i = end; i < sql.size(); ++i) {
        if (sql[i] != '?')
            continue;
        if (sql[i - 1] == '=')
            columns.push_back(nameBefore(sql, i - 1));
        else if (next < listed.size())
            columns.push_back(listed[next++]);
        else
            return false;
        if (columns.back().empty())
            return false;
    }
    return !columns.empty();
}

size_t wireBytes(const std::vector<db::ParameterValue> &values)
{
    size_t bytes = 0;
    for (const db::ParameterValue &value : values)
        bytes += 10 + value.text.size();
    return bytes;
}

} // namespace

std::string batchBlockSql(std::string_view shapeSql, size_t rows, bool counts)
{
    std::string_view table;
    std::vector<std::string_view> columns;
    if (rows == 0 || !shapeColumns(shapeSql, table, columns))
        return {};
    std::string sql = "EXECUTE BLOCK (";
    for (size_t r = 0, p = 0; r < rows; ++r) {
        for (std::string_view column : columns) {
            sql += p == 0 ? "P" : ",P";
            sql += std::to_string(p++) + " TYPE OF COLUMN ";
            sql.append(table).append(".").append(column).append("=?");
        }
    }
    sql += ")";
    if (counts) {
        sql += " RETURNS (";
        for (size_t r = 0; r < rows; ++r)
            sql += (r == 0 ? "R" : ",R") + std::to_string(r) + " BIGINT";
        sql += ")";
    }
    sql += " AS BEGIN\n";
    for (size_t r = 0, p = 0; r < rows; ++r) {
        for (char c : shapeSql) {
            if (c == '?')
                sql += ":P" + std::to_string(p++);
            else
                sql += c;
        }
        sql += ";";
        if (counts)
            sql += "R" + std::to_string(r) + "=ROW_COUNT;";
        sql += "\n";
    }
    // The counts come back as the block's one row.
    if (counts)
        sql += "SUSPEND;\n";
    sql += "END";
    return sql;
}

struct BatchedStatements::Block
{
    std::string shapeSql;
    size_t rows = 0;
    std::unique_ptr<db::PreparedStatement> statement; // null: the server refused it
};

BatchedStatements::BatchedStatements(db::Statement &statement, StatementRunner &runner,
                                     bool batches, Report report)
    : m_statement(statement), m_runner(runner), m_batches(batches), m_report(std::move(report))
{
}

BatchedStatements::~BatchedStatements() = default;

void BatchedStatements::setMaxRows(size_t rows)
{
    m_maxRows = std::max<size_t>(2, rows);
}

StatementOutcome BatchedStatements::runAlone(const std::string &text)
{
    StatementOutcome outcome;
    try {
        outcome.changed = m_runner.run(text);
    } catch (const Interrupted &) {
        throw; // ends the whole run
    } catch (const Error &e) {
        outcome.error = e.what();
        outcome.foreignKey = e.isForeignKeyViolation();
    }
    return outcome;
}

void BatchedStatements::run(FileStatement statement)
{
    if (!m_batches) {
        m_report(statement, runAlone(statement.text));
        return;
    }
    db::PreparedStatement *prepared = m_runner.preparedFor(statement.text, m_shape);
    if (!prepared) {
        flush();
        m_report(statement, runAlone(statement.text));
        return;
    }
    if (!m_pending.empty() && m_shape.sql != m_pendingSql)
        flush();
    if (m_pending.empty()) {
        m_pendingSql = m_shape.sql;
        m_pendingCounts = prepared->isUpdate();
    }
    m_pendingBytes += wireBytes(m_shape.values);
    m_pending.push_back({std::move(statement), std::move(m_shape.values)});
    if (m_pending.size() >= rowsPerBlock() || m_pendingBytes >= maxBlockBytes)
        flush();
}

void BatchedStatements::finish()
{
    flush();
}

size_t BatchedStatements::rowsPerBlock() const
{
    size_t rows = m_maxRows;
    if (!m_pending.empty() && !m_pending.front().values.empty())
        rows = std::min(rows, maxBlockParameters / m_pending.front().values.size());
    auto limit = m_limits.find(m_pendingSql);
    if (limit != m_limits.end())
        rows = std::min(rows, limit->second);
    return std::max<size_t>(rows, 1);
}

void BatchedStatements::flush()
{
    size_t rows = rowsPerBlock();
    for (size_t first = 0; first < m_pending.size();) {
        size_t left = m_pending.size() - first;
        // Blocks of the full size or of a power of two: few sizes to prepare.
        size_t count = left >= rows ? rows : std::bit_floor(left);
        if (count < 2)
            runOneByOne(first, count);
        else
            runBatch(first, count);
        first += count;
    }
    m_pending.clear();
    m_pendingBytes = 0;
}

BatchedStatements::Block *BatchedStatements::blockFor(size_t count)
{
    auto hit = std::find_if(m_blocks.begin(), m_blocks.end(), [&](const auto &block) {
        return block->rows == count && block->shapeSql == m_pendingSql;
    });
    if (hit != m_blocks.end()) {
        std::rotate(m_blocks.begin(), hit, hit + 1);
        return m_blocks.front().get();
    }
    auto block = std::make_unique<Block>();
    block->shapeSql = m_pendingSql;
    block->rows = count;
    std::string sql = batchBlockSql(m_pendingSql, count, m_pendingCounts);
    if (!sql.empty()) {
        try {
            block->statement =
                std::make_unique<db::PreparedStatement>(m_statement.transaction(), sql);
        } catch (const Interrupted &) {
            throw;
        } catch (const Error &) {
            // Too large for the server, or a shape it cannot type: smaller
            // blocks next time, and none below two rows.
        }
    }
    if (!block->statement)
        m_limits[m_pendingSql] = count / 2;
    if (m_blocks.size() == blockCacheSize)
        m_blocks.pop_back();
    m_blocks.insert(m_blocks.begin(), std::move(block));
    return m_blocks.front().get();
}

void BatchedStatements::runBatch(size_t first, size_t count)
{
    Block *block = blockFor(count);
    if (!block->statement) {
        runOneByOne(first, count);
        return;
    }
    std::vector<db::ParameterValue> values;
    for (size_t r = first; r < first + count; ++r)
        values.insert(values.end(), std::make_move_iterator(m_pending[r].values.begin()),
                      std::make_move_iterator(m_pending[r].values.end()));
    try {
        block->statement->execute(values);
    } catch (const Interrupted &) {
        throw;
    } catch (const Error &) {
        // The server undid the whole block: each row runs alone and keeps
        // its own outcome. When none of them fails, the block's size was
        // the fault.
        if (runOneByOne(first, count) == 0)
            m_limits[m_pendingSql] = count / 2;
        return;
    }
    const std::vector<int64_t> &changed = block->statement->outputs();
    for (size_t r = 0; r < count; ++r) {
        StatementOutcome outcome;
        if (m_pendingCounts && r < changed.size())
            outcome.changed = static_cast<uint64_t>(std::max<int64_t>(changed[r], 0));
        m_report(m_pending[first + r].statement, outcome);
    }
    m_batchedRuns += static_cast<int64_t>(count);
}

size_t BatchedStatements::runOneByOne(size_t first, size_t count)
{
    size_t failed = 0;
    for (size_t r = first; r < first + count; ++r) {
        StatementOutcome outcome = runAlone(m_pending[r].statement.text);
        failed += outcome.error ? 1 : 0;
        m_report(m_pending[r].statement, outcome);
    }
    return failed;
}

} // namespace dravel
