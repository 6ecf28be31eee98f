#include "TableExporter.h"

#include "BlobParameters.h"
#include "DataFile.h"
#include "DataFileReader.h"
#include "db/CodePage.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Statement.h"
#include "db/Transaction.h"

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

// "Error en línea (n): ", or for a statement over several lines
// "Error en línea (n), hasta la línea (m): ".
std::string errorPrefix(const FileStatement &statement)
{
    std::string prefix = "Error en línea ("_w + std::to_string(statement.index) + ")";
    if (statement.lastIndex > statement.index)
        prefix += ", hasta la línea ("_w + std::to_string(statement.lastIndex) + ")";
    return prefix + ": ";
}

// Undoes what ran before the run was interrupted; a lost connection has
// nothing left to undo.
void rollbackQuietly(db::Transaction &transaction)
{
    try {
        transaction.rollback();
    } catch (const Error &) {
    }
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
        StatusBar->setProgressText("Traspasando " + name + " (" + std::to_string(index + 1) +
                                   " de " + std::to_string(count) + ")");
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
    FileStatement statement;
    auto fail = [&](const std::string &message, const std::string &sql) {
        incident(message, 1);
        errorLog.add(withCrLf(message + "::") + "\r\n" + sql);
        ++result.failed;
        processMessages();
    };
    try {
        for (int64_t i = 0; reader.next(statement); ++i) {
            ShowProgress("Importando ... ", clampToInt(i), clampToInt(total));
            SQL->close();
            if (statement.unclosed) {
                // Not run: its lines are the rest of the file, and they are
                // counted so that nobody takes the run for complete.
                fail("Comilla sin cerrar desde la línea ("_w + std::to_string(statement.index) +
                         "): " + std::to_string(statement.lineCount()) + " líneas sin ejecutar"_w,
                     {});
            } else {
                try {
                    BlobBoundStatement bound = bindBlobLiterals(statement.text);
                    SQL->setSql(std::move(bound.sql));
                    for (size_t k = 0; k < bound.blobs.size(); ++k)
                        SQL->setParamText("BLOB" + std::to_string(k + 1),
                                          std::move(bound.blobs[k]));
                    SQL->execute();
                } catch (const Interrupted &) {
                    throw;
                } catch (const Error &e) {
                    fail(errorPrefix(statement) + e.what(), SQL->sql());
                }
            }
            ++result.statements;
            if (ProcessBar)
                ProcessBar->stepIt();
            processMessages();
        }
    } catch (const Interrupted &) {
        // A lost connection or a cancel ends the run: nothing is committed
        // and the previous error log stays.
        SQL->close();
        rollbackQuietly(transaction);
        throw;
    }
    SQL->close();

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
