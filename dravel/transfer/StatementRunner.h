#pragma once

#include "db/Error.h"
#include "PreparedStatements.h"
#include "ShapedStatement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

namespace db {
class Statement;
}

// Runs the statements of a data file in the transaction of `statement`,
// each exactly once. A statement in the grammar an export writes (see
// ShapedStatement.h) runs through a statement prepared once per shape, every
// value bound as a parameter, so that each text reaches its column in the
// column's own character set or fails naming table, key and column.
// Anything else fails as "Sentencia no permitida en un fichero de datos"
// before the server sees it, unless `anySql` (a hand-written script named
// by the user) lets it run as written; blanks and comments alone run as
// written too, as they can change nothing. On a NONE connection the texts
// are UTF-8, or Windows-1252 with `win1252Texts` (a file without a UTF-8
// byte-order mark); bytes for OCTETS and binary BLOBs stay as they are.
class StatementRunner
{
public:
    explicit StatementRunner(db::Statement &statement, bool anySql = false,
                             bool win1252Texts = false);

    // The rows an UPDATE changed; nothing for other statements. Throws
    // dravel::Error when the statement fails.
    std::optional<uint64_t> run(const std::string &text);
    // The statement prepared for the shape of `text`, filling `shape`; null
    // when `text` needs run() (not in the grammar, refused by the server,
    // or a comparison a parameter would not make as the literal does).
    // Owned by the runner.
    db::PreparedStatement *preparedFor(const std::string &text, ShapedStatement &shape);
    // How many statements ran through a prepared shape.
    int64_t preparedRuns() const { return m_preparedRuns; }

private:
    std::optional<uint64_t> runShaped(ShapedStatement &shape);
    // The error for a value of `shape` that its column's character set cannot
    // hold: names the table, the row's key and the column.
    Error unfitText(const ShapedStatement &shape, size_t value);
    // Texts of the file's Windows-1252 made UTF-8 for a NONE connection, on
    // which the prepared statement puts each into its column's own set.
    void textsToUtf8(const db::PreparedStatement &prepared, ShapedStatement &shape) const;
    bool speaksNone() const;
    std::optional<uint64_t> runAsWritten(const std::string &text);
    // The primary-key columns of a table, read once.
    const std::vector<std::string> &primaryKey(const std::string &table);

    db::Statement &m_statement;
    bool m_anySql;
    bool m_win1252Texts;
    PreparedStatements m_prepared;
    ShapedStatement m_shape;
    std::map<std::string, std::vector<std::string>> m_keys;
    int64_t m_preparedRuns = 0;
};

} // namespace dravel
