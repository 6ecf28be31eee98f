#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravel::fb {

// Why a database file cannot be opened on this machine when the cause is the
// machine rather than the database, said with what to do; the messages are
// Windows-1252 like every other, one line each.

// Throws dravel::Error before the embedded engine is asked to open `name`
// (a file, not a server's database) when the engine cannot hold the name: it
// opens a file by its name converted from UTF-8 to the process's character
// type, so a name beyond ASCII needs a UTF-8 locale.
void checkLocalFileName(const std::string &name);

// The message for a failure to open the file `name` with the embedded
// engine whose server codes are `codes`, or empty when the failure is none of
// these: no embedded engine for the client library (it then tries a server
// on localhost, and says the network request failed), a file of another
// Firebird's on-disk structure (ODS), a name that is not UTF-8.
std::string localOpenFailure(const std::string &name, const std::vector<intptr_t> &codes);

} // namespace dravel::fb
