#pragma once

#include <string>
#include <string_view>

namespace dravel {

namespace db {
class Connection;
}

// The host part of a database name (host:path, host/port:path,
// [v6]:path, inet://host:port/path); empty for a local path.
std::string databaseHost(std::string_view databaseName);

// Whether a host name or address is this machine: a loopback address in any
// spelling (127.1, 127.0.0.01, ::1, LOCALHOST), 0.0.0.0, or a name or
// address of one of its interfaces.
bool isThisMachine(const std::string &host);

// The file the connection's database is, as its server has it open (an
// alias of databases.conf resolved by the server's answer): a path on this
// machine when the server runs here (or the engine is embedded), empty when
// it runs elsewhere. Files are told apart by device and inode from there,
// not by how the database was named.
std::string openDatabaseFile(db::Connection &connection);

} // namespace dravel
