/*
 * Drives a whole export or import around the exporter: start and end incidents, prompts, path
 * checks and the outcome. An export gathers its statements in a spool before it asks for a target,
 * so the chosen file is touched only once there is something to write. An import checks its paths
 * and opens its source before handing it to the exporter. Interruptions become an outcome with an
 * incident, while other errors pass through to the caller after the closing incident.
 */
#include "Runs.h"

#include "DatabaseIdentity.h"
#include "DataFile.h"
#include "DataFileReader.h"
#include "db/Cancellation.h"
#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Interrupted.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "ErrorLogPath.h"
#include "model/ExportDatabase.h"

#include <filesystem>

namespace dravel {

namespace {

// Runs `body`, then reports `closing`, also when `body` throws.
template <class Body>
auto withClosingIncident(TTableExporter &exporter, const std::string &closing, Body body)
{
    // The incident handler is optional, here as in the rest of the file, so it is tested before
    // each call.
    auto close = [&] {
        if (exporter.Incident)
            exporter.Incident(closing, nullptr, IncidentKind::Information);
    };
    try {
        auto outcome = body();
        close();
        return outcome;
    } catch (...) {
        close();
        throw;
    }
}

// Says why a run ended at once; nothing of it was written or committed.
void reportInterruption(TTableExporter &exporter, const Interrupted &interruption)
{
    if (!exporter.Incident)
        return;
    // Any reason other than a cancel is reported as a lost connection.
    if (interruption.reason() == Interrupted::Reason::Cancelled)
        exporter.Incident("Proceso cancelado", nullptr, IncidentKind::Problem);
    else
        exporter.Incident("Se ha perdido la conexión con la base de datos: "_w +
                              interruption.what(),
                          nullptr, IncidentKind::Problem);
}

std::string fullPath(const std::string &path)
{
    // Works on the name alone: /data/x/../a.sql becomes /data/a.sql, without resolving links or
    // needing the file to exist.
    return std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

// Leaves the connection open. The database's default character set can only be asked once
// connected, so it connects as UTF-8 first and, for a database in another set, connects again as
// Windows-1252.
void openImportConnection(db::Connection &connection)
{
    using CharacterSet = db::Connection::CharacterSet;
    // The character set is fixed when connecting, so a connection already open must be closed
    // first.
    connection.close();
    connection.setCharacterSet(CharacterSet::Utf8);
    connection.open();
    std::string set = connection.defaultCharacterSet();
    if (set == "UTF8" || set == "UNICODE_FSS")
        return;
    connection.close();
    connection.setCharacterSet(CharacterSet::Win1252);
    connection.open();
}

ExportOutcome RunExport(TTableExporter &exporter, RunPrompts &prompts)
{
    if (exporter.Incident)
        exporter.Incident("Comienzo del proceso de exportación"_w, nullptr,
                          IncidentKind::Information);
    return withClosingIncident(exporter, "Fin del proceso de exportación"_w, [&] {
        SpoolFile spool;
        try {
            exporter.Export(spool);
        } catch (const Interrupted &interruption) {
            reportInterruption(exporter, interruption);
            return ExportOutcome::Interrupted;
        }
        // Tested before the prompt, so the user is not asked for a file that would get no
        // statements.
        if (spool.count() == 0) {
            prompts.showNoResults();
            return ExportOutcome::NoResults;
        }
        std::optional<std::string> target = prompts.chooseExportFile();
        // An empty name counts as a cancel, like no answer at all.
        if (!target || target->empty()) {
            if (exporter.Incident)
                exporter.Incident("Proceso cancelado", nullptr, IncidentKind::Problem);
            return ExportOutcome::Cancelled;
        }
        // Chosen in a window, the target may be a file the run reads.
        db::Query *query = exporter.Template->Database->Query;
        // Without a query there is no database file to protect, and refuseWritingOver skips the
        // empty path. A refusal is thrown to the caller and ends the run before the target is
        // touched.
        refuseWritingOver(
            *target, "El fichero de salida",
            {{query ? openDatabaseFile(query->transaction().connection()) : "", "la base de datos"},
             {exporter.Template->FileName, "la plantilla"}});
        try {
            // Catches a cancel made while the file was being chosen, before the target is written.
            throwIfCancelled();
            spool.saveAsDataFile(*target, true);
        } catch (const Interrupted &interruption) {
            reportInterruption(exporter, interruption);
            return ExportOutcome::Interrupted;
        }
        if (exporter.Incident)
            exporter.Incident("Fichero resultante " + utf8ToWin1252(fullPath(*target)), nullptr,
                              IncidentKind::ResultFile);
        return ExportOutcome::Written;
    });
}

ImportOutcome RunImport(TTableExporter &exporter, RunPrompts &prompts,
                        const std::string &errorLogPath, ImportResult *result)
{
    if (exporter.Incident)
        exporter.Incident("Comienzo del proceso de importación"_w, nullptr,
                          IncidentKind::Information);
    return withClosingIncident(exporter, "Fin del proceso de importación"_w, [&] {
        std::optional<std::string> source = prompts.chooseImportFile();
        if (!source || source->empty()) {
            if (exporter.Incident)
                exporter.Incident("Proceso cancelado", nullptr, IncidentKind::Problem);
            return ImportOutcome::Cancelled;
        }
        // The log is compared with the database here, because checkErrorLogPath knows only the
        // data file and what it can tell from the log file itself.
        if (exporter.SQL)
            refuseWritingOver(
                errorLogPath, "El registro de errores",
                {{openDatabaseFile(exporter.SQL->transaction().connection()), "la base de datos"}});
        // Comes before the source is opened and long before the import gets the log path, so a bad
        // path costs no work on the data.
        checkErrorLogPath(*source, errorLogPath);
        // Declared outside the try because it must outlive it: the path it gives is used until the
        // import ends.
        std::optional<DataFileSource> input;
        try {
            input.emplace(*source); // throws when it cannot be read
        } catch (const Interrupted &interruption) {
            reportInterruption(exporter, interruption);
            return ImportOutcome::Interrupted;
        }
        // Gets both names: the one the user chose, and the path the data is actually read from.
        prompts.checkDataFile(*source, input->path());
        // One statement is enough to tell. The reader lives inside the lambda, so it is gone
        // before the import reads the same path from the start.
        bool empty = [&] {
            DataFileReader reader(input->path());
            FileStatement first;
            return !reader.next(first);
        }();
        if (exporter.Incident)
            exporter.Incident("Cargado fichero " + utf8ToWin1252(fullPath(*source)), nullptr,
                              IncidentKind::DataFileLoaded);
        if (empty) {
            if (exporter.Incident)
                exporter.Incident("El fichero está vacío"_w, nullptr, IncidentKind::Information);
            return ImportOutcome::EmptyFile;
        }
        ImportResult run;
        try {
            run = exporter.Import(input->path(), errorLogPath);
        } catch (const Interrupted &interruption) {
            reportInterruption(exporter, interruption);
            return ImportOutcome::Interrupted;
        }
        // Filled in only for a completed import; on a cancel, an empty file or an interruption the
        // caller's result stays as it was.
        if (result)
            *result = run;
        return ImportOutcome::Imported;
    });
}

} // namespace dravel
