#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

namespace db {
class Connection;
}
class TExportTemplate;

// An export by changes takes the rows that transactions wrote since the
// export before it, by the number of the transaction that wrote each record
// version (RDB$RECORD_VERSION). Where a database stands is read just before
// the export reads its rows.
struct ChangePoint
{
    // The database's creation date: another file, or a restore (which also
    // numbers the transactions anew), has another. A rename keeps it.
    std::string created;
    int64_t next = 0; // the number the next transaction will get
    // Every transaction numbered below it had ended when the point was
    // read. One still running then commits later with a lower number than
    // those after it: the next export starts from here, so that its rows
    // are not lost (merges may come twice, with the same effect).
    int64_t since = 0;
};

// Reads the point in a transaction of its own, ended before it returns.
// Throws dravel::Error from the database.
ChangePoint readChangePoint(db::Connection &connection);

// The file an export by changes keeps between runs.
struct ChangeState
{
    ChangePoint point;
    std::string selection; // selectionFingerprint() of the export that wrote it
    std::string database;  // the name it was opened by, shown only
};

// nullopt when there is no such file; throws dravel::Error for a file that
// cannot be read or is no state file (it is then never written over).
std::optional<ChangeState> readChangeState(const std::string &path);
// Replaces the file atomically; throws dravel::Error.
void writeChangeState(const std::string &path, const ChangeState &state);

// The rows an export takes, as a digest of the SELECT texts of its selected
// masters and their slaves: with another selection, a filter or a field
// more, the rows of the earlier exports are not the ones this one needs.
std::string selectionFingerprint(TExportTemplate &tpl);

// Why an export with `selection` cannot take only the changes since `state`
// on a database that stands at `now` (Windows-1252), or nullopt when it can.
std::optional<std::string> whyNotChangesOnly(const ChangeState &state, const ChangePoint &now,
                                             const std::string &selection);

} // namespace dravel
