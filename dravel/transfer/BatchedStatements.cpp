#include "BatchedStatements.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/PreparedStatement.h"
#include "db/ServerMessage.h"
#include "db/Statement.h"
#include "db/StatusClass.h"
#include "db/Transaction.h"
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
// The characters of a failed row's message a block hands back: more than a
// status vector's texts come to (the server cuts each near 1 KB).
constexpr size_t blockMessageLength = 2048;
// How the server names a place in the block itself, the last line of what a
// statement inside it raised.
constexpr std::string_view blockPlace = "At block line: ";
constexpr std::string_view placePrefix = "At ";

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

std::string batchBlockSql(std::string_view shapeSql, size_t rows, bool counts, bool messages)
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
    sql += ") RETURNS (F BIGINT,G BIGINT";
    if (counts)
        for (size_t r = 0; r < rows; ++r)
            sql += ",R" + std::to_string(r) + " BIGINT";
    const std::string length = std::to_string(blockMessageLength);
    if (messages)
        sql += ",M VARCHAR(" + length + ") CHARACTER SET UTF8";
    sql += ") AS BEGIN F=-1;\n";
    auto statement = [&](size_t r, size_t &p) {
        for (char c : shapeSql) {
            if (c == '?')
                sql += ":P" + std::to_string(p++);
            else
                sql += c;
        }
        sql += ";";
        if (counts)
            sql += "R" + std::to_string(r) + "=ROW_COUNT;";
    };
    // The first row fails the block as a whole: nothing ran before it, and
    // its message reaches us whole. Each later row runs under a handler of
    // its own, which undoes that row alone and stops the block there. The
    // handler cuts the message to the length of M itself: a handler that
    // failed would fail the block, and its rows would run again.
    const std::string keepMessage =
        messages ? "M=SUBSTRING(RDB$ERROR(MESSAGE) FROM 1 FOR " + length + ");" : "";
    for (size_t r = 0, p = 0; r < rows; ++r) {
        if (r > 0)
            sql += "IF (F<0) THEN BEGIN ";
        statement(r, p);
        if (r > 0)
            sql += " WHEN ANY DO BEGIN F=" + std::to_string(r) + ";G=GDSCODE;" + keepMessage +
                   " END END";
        sql += "\n";
    }
    // F, the failed row (-1: none), its error code and the counts come back
    // as the block's one row.
    sql += "SUSPEND;\n";
    sql += "END";
    return sql;
}

std::optional<std::string> messageOutsideBlock(std::string_view handlerMessage)
{
    std::vector<std::string_view> lines;
    for (size_t from = 0;;) {
        size_t end = handlerMessage.find('\n', from);
        lines.push_back(handlerMessage.substr(from, end - from));
        if (end == std::string_view::npos)
            break;
        from = end + 1;
    }
    if (lines.size() < 2 || !lines.back().starts_with(blockPlace))
        return std::nullopt;
    lines.pop_back();
    // The places the error passed through (triggers, procedures) end the
    // status vector as one text of many lines: only its first has a dash.
    size_t trace = lines.size();
    while (trace > 1 && lines[trace - 1].starts_with(placePrefix))
        --trace;
    std::string message(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i)
        message.append(i <= trace ? "\n-" : "\n").append(lines[i]);
    return message;
}

namespace {

// The message of a block's first row as that row alone gives it: without
// the block's place, which names a line of a statement the user never wrote.
std::string withoutBlockPlace(std::string message)
{
    size_t place = message.rfind(blockPlace);
    if (place == std::string::npos || message.find('\n', place) != std::string::npos)
        return message;
    if (place >= 2 && message.compare(place - 2, 2, "\n-") == 0)
        message.erase(place - 2);
    else if (place >= 1 && message[place - 1] == '\n')
        message.erase(place - 1);
    return message;
}

} // namespace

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
    for (size_t first = 0; first < m_pending.size();) {
        size_t rows = rowsPerBlock();
        size_t left = m_pending.size() - first;
        // Blocks of the full size or of a power of two: few sizes to prepare.
        size_t count = left >= rows ? rows : std::bit_floor(left);
        if (count < 2) {
            runOneByOne(first, count);
            first += count;
        } else {
            first += runBatch(first, count);
        }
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
    std::string sql = batchBlockSql(m_pendingSql, count, m_pendingCounts, blockKnowsMessages());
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

bool BatchedStatements::blockKnowsMessages()
{
    // RDB$ERROR came with Firebird 4.0; asked once per connection. A server
    // that will not say gets the blocks every version takes.
    if (!m_messages) {
        try {
            m_messages = m_statement.transaction().connection().engineMajorVersion() >= 4;
        } catch (const Interrupted &) {
            throw;
        } catch (const Error &) {
            m_messages = false;
        }
    }
    return *m_messages;
}

size_t BatchedStatements::runBatch(size_t first, size_t count)
{
    Block *block = blockFor(count);
    if (!block->statement) {
        runOneByOne(first, count);
        return count;
    }
    std::vector<db::ParameterValue> values;
    for (size_t r = first; r < first + count; ++r)
        values.insert(values.end(), std::make_move_iterator(m_pending[r].values.begin()),
                      std::make_move_iterator(m_pending[r].values.end()));
    // Rows the block did not run go on in the next one, with their values.
    auto giveBack = [&](size_t from) {
        size_t columns = values.size() / count;
        for (size_t r = from; r < count; ++r)
            std::move(values.begin() + static_cast<long>(r * columns),
                      values.begin() + static_cast<long>((r + 1) * columns),
                      m_pending[first + r].values.begin());
    };
    try {
        block->statement->execute(values);
    } catch (const Interrupted &) {
        throw;
    } catch (const Error &e) {
        giveBack(0);
        if (db::raisedInsideBlock(e)) {
            // The first row failed, and nothing else ran.
            m_report(m_pending[first].statement,
                     {std::nullopt, withoutBlockPlace(e.what()), e.isForeignKeyViolation()});
            return 1;
        }
        // Refused before any row ran (a value its column's type cannot
        // take, a message too large): each row runs alone, once. When none
        // of them fails, the block's size was the fault.
        if (runOneByOne(first, count) == 0 && !block->statement->unfitText())
            m_limits[m_pendingSql] = count / 2;
        return count;
    }
    const std::vector<int64_t> &outputs = block->statement->outputs();
    int64_t failedRow = outputs.size() >= 2 ? outputs[0] : -1;
    size_t settled = failedRow < 0 ? count : static_cast<size_t>(failedRow) + 1;
    for (size_t r = 0; r < settled; ++r) {
        StatementOutcome outcome;
        if (static_cast<int64_t>(r) == failedRow) {
            // The handler gave the error's code (and on Firebird 4 its
            // message): the row is not run again to hear it.
            intptr_t code = static_cast<intptr_t>(outputs[1]);
            // A handler may catch what ends the run (a cancel, a shutdown):
            // it still ends it, the rows before it with the rest.
            switch (fb::classifyStatus({code})) {
            case fb::StatusClass::Cancelled:
                throw Interrupted(Interrupted::Reason::Cancelled, db::messageOfCode(code), {code});
            case fb::StatusClass::ConnectionLost:
                throw Interrupted(Interrupted::Reason::ConnectionLost, db::messageOfCode(code),
                                  {code});
            case fb::StatusClass::Statement:
                break;
            }
            // Firebird 4 tells the handler the whole message, M, the last output.
            std::optional<std::string> said;
            if (m_messages.value_or(false))
                said = block->statement->outputText(outputs.size() - 1);
            std::optional<std::string> message;
            if (said)
                message = messageOutsideBlock(utf8ToWin1252(*said));
            if (!message)
                message = db::messageOfCode(code) + " (código "_w + std::to_string(code) +
                          "; dentro de un bloque el servidor da el código del error, no su "
                          "mensaje entero)"_w;
            outcome.error = std::move(message);
            outcome.foreignKey = Error({}, {code}).isForeignKeyViolation();
        } else {
            if (m_pendingCounts && 2 + r < outputs.size())
                outcome.changed = static_cast<uint64_t>(std::max<int64_t>(outputs[2 + r], 0));
            ++m_batchedRuns;
        }
        m_report(m_pending[first + r].statement, outcome);
    }
    if (settled < count)
        giveBack(settled);
    return settled;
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
