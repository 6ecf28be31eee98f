#pragma once

#include "db/PreparedStatement.h"

#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// A data file statement of one of the forms an export writes, split into its
// shape (the text with every value replaced by "?") and its values:
//   INSERT INTO T(A,B) VALUES ('x',NULL);
//   UPDATE T SET A='x',B=::BLOB::'y' WHERE K='1' AND L='2';
//   UPDATE OR INSERT INTO T(A,B) VALUES ('x','y') MATCHING (A);
// Values are quoted literals (doubled quotes undone), BLOB literals
// (::BLOB:: and a quoted literal), NULL, and unquoted exact numbers such as
// -12.50 in the assignments. Statements of the same shape share one prepared
// statement.
struct ShapedStatement
{
    std::string sql;
    std::vector<db::ParameterValue> values;
    // Values from this one on are compared with the rows' (the WHERE part)
    // rather than assigned to columns.
    size_t firstCondition = 0;
};

// Fills `shape` and returns true when `text` is exactly one of these forms
// (single blanks where the export writes them, plain names, at most one
// ";" at the end). Anything else returns false and is run as it stands.
bool readShapedStatement(std::string_view text, ShapedStatement &shape);

} // namespace dravel
