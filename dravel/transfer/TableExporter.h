#pragma once

#include "model/ExportTemplate.h"
#include "model/Progress.h"
#include "model/StatementSink.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dravel {

namespace db {
class Statement;
}

// The status line's progress text ("Traspasando ..."); a window's status bar
// or the command's terminal line.
class StatusText
{
public:
    virtual ~StatusText() = default;
    virtual void setProgressText(const std::string &text) = 0;
};

struct ImportResult
{
    bool committed = false; // false when the transaction itself failed
    bool refused = false;   // the file is cut or changed: nothing ran
    int64_t statements = 0;
    int64_t failed = 0;
    int64_t unchanged = 0; // UPDATE statements that matched no row
    int64_t widened = 0;   // UPDATE statements that changed more than one row
    int64_t prepared = 0;  // statements run through a statement prepared per shape
    int64_t batched = 0;   // of those, statements run many rows per round trip
};

// Drives both directions of a transfer for one window or command. Owns the
// template; the bars, the status text and the statement component are lent.
class TTableExporter
{
public:
    TTableExporter();
    ~TTableExporter();

    ProgressBar *ProcessBar = nullptr; // one step per master, or per statement
    ProgressBar *TableBar = nullptr;   // each table's rows
    StatusText *StatusBar = nullptr;
    IncidentCallback Incident;
    db::Statement *SQL = nullptr; // runs the statements of an import
    // Statements that fail on a foreign key wait for the rest of the file
    // and are run again, pass after pass while any of them succeeds; only
    // those still failing are reported and logged.
    bool RetryForeignKeys = false;
    // A data file comes from another machine: only its INSERT, UPDATE and
    // UPDATE OR INSERT statements run, and any other fails as "Sentencia no
    // permitida en un fichero de datos". A hand-written script the user
    // asks for by name (the command's --any-sql) may run anything but
    // transaction control. The window never sets it.
    bool AnySql = false;
    std::unique_ptr<TExportTemplate> Template;

    // Hands the statements of every selected master and its slaves to `sink`,
    // in template order. A master's failure is an incident, not an exception.
    void Export(StatementSink &sink);
    // Runs the statements of the data file at `path` (a regular file: it is
    // read twice, once to count) in one transaction of SQL; failing
    // statements are reported, logged and skipped, and so are UPDATE
    // statements that change no row or more than one; the error log
    // replaces `errorLogPath` after the commit. Nothing is committed when
    // fewer statements ran than the file holds. A file whose marks say it
    // was cut or changed after it was written is refused before anything
    // runs; one without marks runs, with an incident saying that its length
    // could not be checked. Throws dravel::Error when the
    // file cannot be read, and dravel::Interrupted, after rolling back, when
    // the connection is lost or the run is cancelled.
    ImportResult Import(const std::string &path, const std::string &errorLogPath);

    void ResetProgress(int count);
    void ShowProgress(const std::string &name, int index, int count);

private:
    struct ImportRun; // one import's statements as they run
    void incident(const std::string &message, IncidentKind kind) const;
};

} // namespace dravel
