#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravel::db {

// An SQL text whose named parameters (":NAME") were turned into "?".
struct PositionalSql
{
    std::string sql;
    std::vector<std::string> names; // one per "?", in order; a name may repeat
};

// Replaces every ":NAME" outside quoted literals, quoted identifiers and
// comments by "?". A colon that follows another colon starts no parameter,
// so a leftover "::BLOB::" marker stays text. One trailing ";" (with blanks
// around it) is dropped, as the server takes a single statement.
PositionalSql toPositionalParameters(std::string_view sql);

} // namespace dravel::db
