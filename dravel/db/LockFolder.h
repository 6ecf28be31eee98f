#pragma once

namespace dravel::fb {

// Firebird's embedded engine keeps its lock files in one folder for the whole machine,
// /tmp/firebird. The server package makes it firebird:firebird 0770; otherwise the first
// user who opens a database creates it 0770 for themselves. Every other user then cannot
// open any database file. Such a user gets a lock folder of their own (FIREBIRD_LOCK):
// $XDG_RUNTIME_DIR/firebird, or /tmp/firebird-<uid>, made 0700.
//
// That is safe only because the engine in the server mode "Super" locks an open database
// file for itself (flock LOCK_EX): a second process is refused whatever lock folder it
// uses. In the other modes the lock folder is all that keeps two processes apart, so
// there a database file is refused with a message saying what to do.

// Chooses the folder. Runs once, before the client library is first used: the engine reads
// FIREBIRD_LOCK only then. A FIREBIRD_LOCK already set is left as it is.
void prepareLockFolder();

// Throws dravel::Error, before the embedded engine is asked, when a database file (not a
// server's database: `remote`) would be opened through a lock folder that does not keep
// two processes apart, or when no usable lock folder was found.
void checkLockFolder(bool remote);

} // namespace dravel::fb
