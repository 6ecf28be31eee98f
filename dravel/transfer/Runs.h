#pragma once

#include "TableExporter.h"

#include <optional>
#include <string>

namespace dravel {

namespace db {
class Connection;
}

// What differs between the window and the command: how the file is chosen
// and how "no results" is shown. An empty or absent name is a cancellation.
class RunPrompts
{
public:
    virtual ~RunPrompts() = default;
    virtual std::optional<std::string> chooseExportFile() = 0;
    virtual std::optional<std::string> chooseImportFile() = 0;
    // "No ha habido resultados!"
    virtual void showNoResults() = 0;
    // Called before an import runs with the chosen file's name and the
    // file to read (the same, or its copy when it came from a pipe); throws
    // dravel::Error to refuse it. Accepts every file unless overridden.
    virtual void checkDataFile(const std::string &name, const std::string &readable)
    {
        (void)name;
        (void)readable;
    }
};

// Interrupted: a lost connection or a cancel (see Cancellation.h) ended the
// run at once; the incident says which, and no file was written.
enum class ExportOutcome
{
    Written,
    Cancelled,
    NoResults,
    Interrupted
};

// The export process: gathers the statements in a spool file, asks for the
// target once there are any, and writes the data file there. Incidents:
// "Comienzo ...", the masters' problems, "Fichero resultante ..." or
// "Proceso cancelado", and always "Fin del proceso de exportación" (also
// when a failure then propagates).
ExportOutcome RunExport(TTableExporter &exporter, RunPrompts &prompts);

// (Re)opens the connection an import runs on. In a database whose default
// character set is UTF8 the connection speaks UTF8 (texts converted from the
// file's Windows-1252); in any other the connection speaks WIN1252, so the
// file's bytes reach the server unchanged and OCTETS and NONE columns get
// exactly the bytes exported. Either way the BLOBs of most columns need no
// conversion on the server, which would keep memory until the commit.
void openImportConnection(db::Connection &connection);

// Interrupted: a lost connection or a cancel ended the run at once; the
// incident says which; nothing was committed and the error log was left as
// it was.
enum class ImportOutcome
{
    Imported,
    Cancelled,
    EmptyFile,
    Interrupted
};

// The import process: asks for the file, checks that the error log may be
// written (throws dravel::Error before anything runs if not), reports the
// file loaded and runs it (or reports it empty), then "Fin del proceso de
// importación" in every case. The data file is read from its source once
// (see DataFileSource). Both runs stop at the cancel of the token their
// thread runs under (see Cancellation.h); a cancel that comes before a run
// starts ends it at once.
ImportOutcome RunImport(TTableExporter &exporter, RunPrompts &prompts,
                        const std::string &errorLogPath, ImportResult *result = nullptr);

} // namespace dravel
