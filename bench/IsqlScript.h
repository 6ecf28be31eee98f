#pragma once

#include <string>

namespace dravel::bench {

// Turns a data file into a script that isql runs as the same work: BLOB
// markers in front of literals dropped (the literal alone fills a text
// BLOB), every other byte kept, one COMMIT at the end. Streams, so the
// size of the file does not matter. Returns the number of statements;
// throws std::runtime_error when a file cannot be read or written.
long long writeIsqlScript(const std::string &dataFile, const std::string &scriptFile);

} // namespace dravel::bench
