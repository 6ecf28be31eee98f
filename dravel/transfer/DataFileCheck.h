#pragma once

#include <string>

namespace dravel {

// Whether a file's first statement is one an export writes: INSERT, UPDATE
// or UPDATE OR INSERT (letter case ignored, after blanks and a byte-order
// mark). An empty file passes: the import reports it as empty. Only the
// head of the file is read, so a large file that is something else costs
// nothing. Throws dravel::Error when the file cannot be read.
bool looksLikeDataFile(const std::string &path);

} // namespace dravel
