#pragma once

#include "db/PreparedStatement.h"

#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// A data file statement in the grammar an export writes, split into its
// shape (the text with every value replaced by "?", keywords and names in
// capitals, single blanks) and its values:
//   INSERT INTO T(A,B) VALUES ('x',NULL);
//   UPDATE T SET A='x',B=::BLOB::'y' WHERE K='1' AND L='2';
//   UPDATE OR INSERT INTO T(A,B) VALUES ('x','y') MATCHING (A);
// Names are plain identifiers; values are quoted literals (doubled quotes
// undone), BLOB literals (::BLOB:: and a quoted literal, assigned only),
// NULL, and unquoted exact numbers such as -12.50. Blanks, line breaks and
// letter case are free between the parts. Nothing else is in it: no
// expression, function, subquery, SELECT or generator, so such a statement
// changes the rows it names and nothing else (the table's own triggers
// aside). Statements of the same shape share one prepared statement.
struct ShapedStatement
{
    std::string sql;
    std::vector<db::ParameterValue> values;
    // Values from this one on are compared with the rows' (the WHERE part)
    // rather than assigned to columns.
    size_t firstCondition = 0;
    std::string table;
    // The column each value fills or is compared with, in capitals.
    std::vector<std::string> columns;
    // The MATCHING names of an UPDATE OR INSERT.
    std::vector<std::string> matching;
    bool isUpdate = false; // UPDATE (not UPDATE OR INSERT)
};

// Fills `shape` and returns true when `text` is in that grammar (at most one
// ";" at the end, blanks around it). Anything else returns false.
bool readShapedStatement(std::string_view text, ShapedStatement &shape);

// Whether `text` holds nothing but blanks and comments: it can change
// nothing, and runs (and fails) as it always did.
bool isOnlyComments(std::string_view text);

} // namespace dravel
