#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// A data file statement whose inline BLOB literals became parameters.
struct BlobBoundStatement
{
    std::string sql;                // with :BLOB1, :BLOB2, ... in place of the literals
    std::vector<std::string> blobs; // their contents, doubled quotes undone
};

// Replaces every "::BLOB::" marker that stands outside a quoted literal and
// is directly followed by a complete literal, together with that literal, by
// ":BLOB" and its number in the statement. Other markers stay as they are.
BlobBoundStatement bindBlobLiterals(std::string_view statement);

} // namespace dravel
