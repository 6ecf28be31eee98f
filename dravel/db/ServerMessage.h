#pragma once

#include "Error.h"

#include <cstdint>
#include <string>

namespace dravel::db {

// The server's text for an error code alone, as a PSQL handler sees an
// error (GDSCODE): its parameters (a constraint's name, a key's values) are
// not there, so each shows as "?".
std::string messageOfCode(intptr_t code);

// Whether the error was raised by a PSQL statement (the server then adds
// where: "At block line: ..."), not before the block began to run.
bool raisedInsideBlock(const Error &error);

} // namespace dravel::db
