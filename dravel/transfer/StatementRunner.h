#pragma once

#include "PreparedStatements.h"
#include "ShapedStatement.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

namespace db {
class Statement;
}

// Runs the statements of a data file in the transaction of `statement`.
// Those of the forms an export writes run through a statement prepared once
// per shape with their values as parameters; anything else, and any
// statement the prepared form fails on, runs as it stands (BLOB literals
// still bound as parameters), so the outcome and the server's message are
// those of the statement as written.
class StatementRunner
{
public:
    explicit StatementRunner(db::Statement &statement);

    // The rows an UPDATE changed; nothing for other statements. Throws
    // dravel::Error when the statement fails.
    std::optional<uint64_t> run(const std::string &text);
    // The statement prepared for the shape of `text`, filling `shape`; null
    // when `text` runs as written. Owned by the runner.
    db::PreparedStatement *preparedFor(const std::string &text, ShapedStatement &shape);
    // How many statements ran through a prepared shape.
    int64_t preparedRuns() const { return m_preparedRuns; }

private:
    std::optional<uint64_t> runAsWritten(const std::string &text);

    db::Statement &m_statement;
    PreparedStatements m_prepared;
    ShapedStatement m_shape;
    int64_t m_preparedRuns = 0;
};

} // namespace dravel
