#include "TableExporter.h"

#include "BatchedStatements.h"
#include "DataFile.h"
#include "DataFileReader.h"
#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "StatementRunner.h"

#include <algorithm>
#include <limits>

namespace dravel {

namespace {

int clampToInt(int64_t n)
{
    return static_cast<int>(std::min<int64_t>(n, std::numeric_limits<int>::max()));
}

// The log's lines end with CR LF like every file we write; the server's
// messages break theirs with LF.
std::string withCrLf(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace

TTableExporter::TTableExporter() : Template(std::make_unique<TExportTemplate>()) {}
TTableExporter::~TTableExporter() = default;

void TTableExporter::incident(const std::string &message, int kind) const
{
    if (Incident)
        Incident(message, nullptr, kind);
}

void TTableExporter::ResetProgress(int count)
{
    if (!ProcessBar)
        return;
    ProcessBar->setStep(1);
    ProcessBar->setPosition(0);
    ProcessBar->setMaximum(count);
}

void TTableExporter::ShowProgress(const std::string &name, int index, int count)
{
    if (StatusBar)
        StatusBar->setProgressText("Traspasando " + name + " (" + std::to_string(index + 1) + " de "
                                   + std::to_string(count) + ")");
}

bool TTableExporter::Export(StatementSink &sink)
{
    for (auto &master : Template->MasterTables) {
        if (!master->Selected)
            continue;
        master->BuildSelect();
        master->UpdateMode ? master->BuildUpdate() : master->BuildInsert();
    }
    int count = Template->SelectedCount();
    ResetProgress(count);
    int k = 0;
    for (auto &master : Template->MasterTables) {
        if (!master->Selected)
            continue;
        master->OnMessage = Incident;
        master->RowProgress = TableBar;
        ShowProgress(master->DisplayName(), k++, count);
        processMessages();
        master->ExportRows(master->UpdateMode, sink);
        if (ProcessBar)
            ProcessBar->stepIt();
        processMessages();
    }
    return true;
}

ImportResult TTableExporter::Import(const std::string &path, const std::string &errorLogPath)
{
    ImportResult result;
    if (!SQL)
        throw Error("No hay componente de ejecución para la importación"_w);
    int64_t total = DataFileReader::countStatements(path);
    DataFileReader reader(path);
    ResetProgress(clampToInt(total));
    db::Transaction &transaction = SQL->transaction();
    try {
        transaction.start();
    } catch (const Error &e) {
        incident(std::string("Algún problema con la Base de Datos: "_w) + e.what(), 1);
        return result;
    }
    incident("Transacción iniciada"_w, 4);

    // Failing statements go to a spool, not to memory: a file whose every
    // statement fails must not grow the process.
    SpoolFile errorLog;
    StatementRunner runner(*SQL);
    int64_t reported = 0;
    auto report = [&](const FileStatement &statement, const StatementOutcome &outcome) {
        if (outcome.error) {
            std::string message =
                "Error en línea ("_w + std::to_string(statement.index) + "): " + *outcome.error;
            incident(message, 1);
            errorLog.add(withCrLf(message + "::") + "\r\n" + statement.text);
            ++result.failed;
            processMessages();
        } else if (outcome.changed == 0u) {
            // An UPDATE whose row is missing in this database.
            std::string line = std::to_string(statement.index);
            incident("La sentencia de la línea ("_w + line + ") no ha modificado ninguna fila", 1);
            errorLog.add("Aviso en línea ("_w + line + ")::\r\n" + statement.text);
            ++result.unchanged;
        }
        ++result.statements;
        ShowProgress("Importando ... ", clampToInt(reported++), clampToInt(total));
        if (ProcessBar)
            ProcessBar->stepIt();
        processMessages();
    };
    // Over the network every statement costs a round trip: many rows go in
    // one. The embedded engine has no round trips to save.
    BatchedStatements statements(*SQL, runner, transaction.connection().isRemote(), report);
    FileStatement statement;
    while (reader.next(statement))
        statements.run(std::move(statement));
    statements.finish();
    SQL->close();
    result.prepared = runner.preparedRuns() + statements.batchedRuns();
    result.batched = statements.batchedRuns();

    try {
        transaction.commit();
    } catch (const Error &e) {
        incident(std::string("Algún problema con la Base de Datos: "_w) + e.what(), 1);
        return result;
    }
    result.committed = true;
    incident("Transacción finalizada"_w, 5);
    try {
        errorLog.saveAs(errorLogPath);
    } catch (const Error &e) {
        incident(std::string("Algún problema con la Base de Datos: "_w) + e.what(), 1);
    }
    return result;
}

} // namespace dravel
