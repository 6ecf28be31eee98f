#include "Runs.h"

#include "DataFile.h"
#include "DataFileReader.h"
#include "db/Connection.h"
#include "db/CodePage.h"

#include <filesystem>

namespace dravel {

namespace {

// Runs `body`, then reports `closing`, also when `body` throws.
template <class Body>
auto withClosingIncident(TTableExporter &exporter, const std::string &closing, Body body)
{
    auto close = [&] {
        if (exporter.Incident)
            exporter.Incident(closing, nullptr, 0);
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

std::string fullPath(const std::string &path)
{
    return std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

void openImportConnection(db::Connection &connection)
{
    using CharacterSet = db::Connection::CharacterSet;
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
        exporter.Incident("Comienzo del proceso de exportación"_w, nullptr, 0);
    return withClosingIncident(exporter, "Fin del proceso de exportación"_w, [&] {
        SpoolFile spool;
        exporter.Export(spool);
        if (spool.count() == 0) {
            prompts.showNoResults();
            return ExportOutcome::NoResults;
        }
        std::optional<std::string> target = prompts.chooseExportFile();
        if (!target || target->empty()) {
            if (exporter.Incident)
                exporter.Incident("Proceso cancelado", nullptr, 1);
            return ExportOutcome::Cancelled;
        }
        spool.saveAs(*target);
        if (exporter.Incident)
            exporter.Incident("Fichero resultante " + fullPath(*target), nullptr, 2);
        return ExportOutcome::Written;
    });
}

ImportOutcome RunImport(TTableExporter &exporter, RunPrompts &prompts,
                        const std::string &errorLogPath, ImportResult *result)
{
    if (exporter.Incident)
        exporter.Incident("Comienzo del proceso de importación"_w, nullptr, 0);
    return withClosingIncident(exporter, "Fin del proceso de importación"_w, [&] {
        std::optional<std::string> source = prompts.chooseImportFile();
        if (!source || source->empty()) {
            if (exporter.Incident)
                exporter.Incident("Proceso cancelado", nullptr, 1);
            return ImportOutcome::Cancelled;
        }
        bool empty = [&] {
            DataFileReader reader(*source); // throws when it cannot be read
            FileStatement first;
            return !reader.next(first);
        }();
        if (exporter.Incident)
            exporter.Incident("Cargado fichero " + fullPath(*source), nullptr, 3);
        if (empty) {
            if (exporter.Incident)
                exporter.Incident("El fichero está vacío"_w, nullptr, 0);
            return ImportOutcome::EmptyFile;
        }
        ImportResult run = exporter.Import(*source, errorLogPath);
        if (result)
            *result = run;
        return ImportOutcome::Imported;
    });
}

} // namespace dravel
