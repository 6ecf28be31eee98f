#include "TableExporter.h"

#include "BatchedStatements.h"
#include "DataFile.h"
#include "DataFileReader.h"
#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "RetrySpool.h"
#include "StatementRunner.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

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

// A statement whose quoted value is still open at the end of the file: its
// lines are the rest of the file, and they are counted so that nobody takes
// the run for complete.
struct UnclosedQuote : Error
{
    UnclosedQuote() : Error({}) {}
};

// "Error en línea (n): " + the message ("..., hasta la línea (m): " for a
// statement over several lines), or the unclosed quote's own text.
std::string failureText(const FileStatement &statement, const std::string &error)
{
    if (statement.unclosed)
        return "Comilla sin cerrar desde la línea ("_w + std::to_string(statement.index)
               + "): " + std::to_string(statement.lineCount()) + " líneas sin ejecutar"_w;
    std::string text = "Error en línea ("_w + std::to_string(statement.index) + ")";
    if (statement.lastIndex > statement.index)
        text += ", hasta la línea ("_w + std::to_string(statement.lastIndex) + ")";
    return text + ": " + error;
}

// A lost connection or a cancel ends the run by an exception: nothing of it
// is committed, and the previous error log stays.
class RollbackOnUnwind
{
public:
    explicit RollbackOnUnwind(db::Transaction &transaction) : m_transaction(transaction) {}
    ~RollbackOnUnwind()
    {
        if (std::uncaught_exceptions() <= m_exceptions)
            return;
        try {
            m_transaction.rollback();
        } catch (const Error &) {
            // The connection is gone: the server undoes the transaction.
        }
    }
    RollbackOnUnwind(const RollbackOnUnwind &) = delete;
    RollbackOnUnwind &operator=(const RollbackOnUnwind &) = delete;

private:
    db::Transaction &m_transaction;
    int m_exceptions = std::uncaught_exceptions();
};

// A data file carries every value exactly. On a NONE connection the server
// hands each column's own bytes (a UTF8 connection turns the five
// unassigned Windows-1252 bytes into NUL) and the export converts them
// itself; the file is UTF-8 where the database keeps its texts in UTF-8, so
// that no character of it is lost, and Windows-1252 otherwise.
void speak(db::Transaction &transaction, db::Connection::CharacterSet set)
{
    db::Connection &connection = transaction.connection();
    if (connection.characterSet() == set)
        return;
    // Reads only, or an import that could not commit: nothing to keep.
    transaction.rollback();
    connection.close();
    connection.setCharacterSet(set);
    connection.open();
}

// A connection in another character set for a while: its own again after.
class ConnectionSpeaking
{
public:
    ConnectionSpeaking(db::Transaction &transaction, db::Connection::CharacterSet set)
        : m_transaction(transaction), m_set(transaction.connection().characterSet())
    {
        speak(transaction, set);
    }
    ~ConnectionSpeaking()
    {
        try {
            speak(m_transaction, m_set);
        } catch (const Error &) {
            // A lost connection is what the run itself reports.
        }
    }
    ConnectionSpeaking(const ConnectionSpeaking &) = delete;
    ConnectionSpeaking &operator=(const ConnectionSpeaking &) = delete;

private:
    db::Transaction &m_transaction;
    db::Connection::CharacterSet m_set;
};

// The connection speaks NONE for the export and its own set again after it,
// so that whoever gave it finds it as it was. The query is closed before
// each switch: a reconnect ends whatever it held open.
class OwnCharsets
{
public:
    OwnCharsets(db::Query &query, StatementSink &sink)
        : m_query(query),
          m_speaking((query.close(), query.transaction()), db::Connection::CharacterSet::None)
    {
        std::string set = query.transaction().connection().defaultCharacterSet();
        sink.setUtf8(set == "UTF8" || set == "UNICODE_FSS");
    }
    ~OwnCharsets() { m_query.close(); }
    OwnCharsets(const OwnCharsets &) = delete;
    OwnCharsets &operator=(const OwnCharsets &) = delete;

private:
    db::Query &m_query;
    ConnectionSpeaking m_speaking;
};

// Computed columns stay in the SELECT (a filter may use them) but leave the
// INSERT and UPDATE texts. A table the source cannot describe keeps its
// fields as they are: its own export then reports the problem.
void readComputedFields(TExpMasterTable &master)
{
    auto read = [](TExpTable &table) {
        try {
            table.ReadComputedFields();
        } catch (const Interrupted &) {
            throw; // ends the whole run
        } catch (const Error &) {
        }
    };
    read(master);
    for (auto &slave : master.SlaveTables)
        read(*slave);
}

} // namespace

TTableExporter::TTableExporter() : Template(std::make_unique<TExportTemplate>()) {}
TTableExporter::~TTableExporter() = default;

void TTableExporter::incident(const std::string &message, IncidentKind kind) const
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

void TTableExporter::Export(StatementSink &sink)
{
    std::unique_ptr<OwnCharsets> charsets;
    for (auto &master : Template->MasterTables)
        if (master->Selected && master->Query) {
            charsets = std::make_unique<OwnCharsets>(*master->Query, sink);
            break;
        }
    for (auto &master : Template->MasterTables) {
        if (!master->Selected)
            continue;
        readComputedFields(*master);
        master->BuildSelect();
        master->BuildRowTemplate(master->ModeShape());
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
        master->ExportRows(master->ModeShape(), sink);
        if (ProcessBar)
            ProcessBar->stepIt();
        processMessages();
    }
}

// One import's statements as they run: what is reported of each (a
// failure, an UPDATE that changed no row or more than one) goes to the
// incident list and to the error log, and the progress moves.
struct TTableExporter::ImportRun
{
    ImportRun(TTableExporter &exporter, int64_t total) : exporter(exporter), total(total) {}

    // The statement loop: every statement of the file in file order, each
    // reported when it has run. Returns how many statements were read.
    int64_t runFile(DataFileReader &reader, BatchedStatements &statements);
    // The passes over the statements that failed on a foreign key.
    void runRetries(StatementRunner &runner);
    // Commits when every statement of the file ran, then writes the error
    // log; rolls back otherwise.
    // `sameFile`: the reading found the file as whole as the count did.
    void finish(db::Transaction &transaction, int64_t read, bool sameFile,
                const std::string &errorLogPath);

    void report(const FileStatement &statement, const StatementOutcome &outcome);
    void failed(const FileStatement &statement, const std::string &error);
    void checkChanged(const FileStatement &statement, std::optional<uint64_t> changed);
    void warn(const FileStatement &statement, const std::string &what, int64_t &count);

    TTableExporter &exporter;
    int64_t total;
    ImportResult result;
    // Failing statements go to a spool, not to memory: a file whose every
    // statement fails must not grow the process.
    SpoolFile errorLog;
    // A statement that fails on a foreign key is tried again after the rest
    // of the file: the database undoes a failed statement whole.
    std::unique_ptr<RetrySpool> retry;
    int64_t reported = 0;
};

// "La sentencia de la línea (n) " + what; the log keeps the statement as a
// warning.
void TTableExporter::ImportRun::warn(const FileStatement &statement, const std::string &what,
                                     int64_t &count)
{
    std::string line = std::to_string(statement.index);
    exporter.incident("La sentencia de la línea ("_w + line + ") " + what, IncidentKind::Problem);
    errorLog.add("Aviso en línea ("_w + line + ")::\r\n" + statement.text);
    ++count;
}

void TTableExporter::ImportRun::checkChanged(const FileStatement &statement,
                                             std::optional<uint64_t> changed)
{
    // An UPDATE whose row is missing in this database.
    if (changed == 0u)
        warn(statement, "no ha modificado ninguna fila", result.unchanged);
    // An UPDATE whose WHERE does not name one row (a slave table keyed by
    // its master's key only): its rows may now hold another row's values.
    else if (changed && *changed > 1)
        warn(statement, "ha modificado " + std::to_string(*changed) + " filas", result.widened);
}

// The log holds the statement exactly as the file does.
void TTableExporter::ImportRun::failed(const FileStatement &statement, const std::string &error)
{
    std::string message = failureText(statement, error);
    exporter.incident(message, IncidentKind::Problem);
    errorLog.add(withCrLf(message + "::") + "\r\n" + statement.text);
    ++result.failed;
    processMessages();
}

void TTableExporter::ImportRun::report(const FileStatement &statement,
                                       const StatementOutcome &outcome)
{
    if (outcome.error) {
        if (retry && outcome.foreignKey)
            retry->add(statement, *outcome.error);
        else
            failed(statement, *outcome.error);
    } else {
        checkChanged(statement, outcome.changed);
    }
    ++result.statements;
    exporter.ShowProgress("Importando ... ", clampToInt(reported++), clampToInt(total));
    if (exporter.ProcessBar)
        exporter.ProcessBar->stepIt();
    processMessages();
}

int64_t TTableExporter::ImportRun::runFile(DataFileReader &reader, BatchedStatements &statements)
{
    FileStatement statement;
    int64_t read = 0;
    while (reader.next(statement)) {
        ++read;
        if (statement.unclosed) {
            // The rest of the file: reported after what came before it.
            statements.finish();
            report(statement, {std::nullopt, UnclosedQuote().what(), false});
            continue;
        }
        statements.run(std::move(statement));
    }
    statements.finish();
    return read;
}

void TTableExporter::ImportRun::runRetries(StatementRunner &runner)
{
    int64_t k = 0;
    int64_t count = 0;
    retry->runPasses({[&](const FileStatement &s) {
                          exporter.ShowProgress("Reintentando ... ", clampToInt(k++),
                                                clampToInt(count));
                          if (exporter.ProcessBar)
                              exporter.ProcessBar->stepIt();
                          processMessages();
                          if (s.unclosed)
                              throw UnclosedQuote();
                          checkChanged(s, runner.run(s.text));
                      },
                      [&](const FileStatement &s, const std::string &error) { failed(s, error); },
                      [&](int pass, int64_t pending) {
                          exporter.incident("Reintento " + std::to_string(pass) + ": " +
                                                std::to_string(pending) +
                                                " sentencias que fallaron por una clave ajena",
                                            IncidentKind::Information);
                          k = 0;
                          count = pending;
                          exporter.ResetProgress(clampToInt(pending));
                      }});
}

void TTableExporter::ImportRun::finish(db::Transaction &transaction, int64_t read, bool sameFile,
                                       const std::string &errorLogPath)
{
    // A file that changed while it was read, or a run that lost statements
    // on the way, is not the file that was counted: nothing of it stays.
    if (read != total || !sameFile || result.statements != read) {
        if (read != total || !sameFile)
            exporter.incident("El fichero ha cambiado durante la importación ("_w +
                                  std::to_string(total) + " sentencias contadas, " +
                                  std::to_string(read) + " leídas): no se confirma nada"_w,
                              IncidentKind::Problem);
        else
            exporter.incident("Se han leído "_w + std::to_string(read) +
                                  " sentencias y se han ejecutado " +
                                  std::to_string(result.statements) + ": no se confirma nada",
                              IncidentKind::Problem);
        transaction.rollback();
        return;
    }
    try {
        transaction.commit();
    } catch (const Interrupted &) {
        throw;
    } catch (const Error &e) {
        exporter.incident(std::string("No se puede confirmar la transacción: "_w) + e.what(),
                          IncidentKind::Problem);
        return;
    }
    result.committed = true;
    exporter.incident("Transacción finalizada"_w, IncidentKind::TransactionFinished);
    try {
        errorLog.saveAs(errorLogPath);
    } catch (const Error &e) {
        exporter.incident("No se puede escribir el registro de errores: "_w + std::string(e.what()),
                          IncidentKind::Problem);
    }
}

ImportResult TTableExporter::Import(const std::string &path, const std::string &errorLogPath)
{
    if (!SQL)
        throw Error("No hay componente de ejecución para la importación"_w);
    // The count pass also tells whether the file is whole.
    DataFileReader::Scan scan = DataFileReader::scan(path);
    const Wholeness::State wholeness = scan.wholeness.state;
    if (wholeness == Wholeness::State::Cut || wholeness == Wholeness::State::Changed) {
        incident("El fichero de datos " + scan.wholeness.problem + ": no se importa nada",
                 IncidentKind::Problem);
        ImportResult refused;
        refused.refused = true;
        return refused;
    }
    if (wholeness == Wholeness::State::Unmarked)
        incident("No se ha podido comprobar la longitud del fichero: no lleva marca de final"_w,
                 IncidentKind::Information);
    const int64_t total = scan.statements;
    DataFileReader reader(path);
    ResetProgress(clampToInt(total));
    db::Transaction &transaction = SQL->transaction();
    // Every file goes over a NONE connection: each text value then becomes
    // its column's own set exactly, converted here from the file's encoding,
    // or its statement fails naming the column; the server never takes a
    // value's bytes as they stand in a set they are not in. Bytes (OCTETS,
    // binary BLOBs) stay bytes, and the five unassigned Windows-1252 bytes
    // reach WIN1252 columns too, which a UTF8 connection refuses.
    std::optional<ConnectionSpeaking> ownSets;
    if (!transaction.isActive()) {
        reader.keepUtf8();
        ownSets.emplace(transaction, db::Connection::CharacterSet::None);
    }
    try {
        transaction.start();
    } catch (const Interrupted &) {
        throw;
    } catch (const Error &e) {
        incident(std::string("No se puede iniciar la transacción: "_w) + e.what(),
                 IncidentKind::Problem);
        return {};
    }
    incident("Transacción iniciada"_w, IncidentKind::TransactionStarted);
    SQL->setDataStatementsOnly(!AnySql);

    ImportRun run(*this, total);
    StatementRunner runner(*SQL, AnySql, !reader.isUtf8());
    if (RetryForeignKeys)
        run.retry = std::make_unique<RetrySpool>();
    // Over the network every statement costs a round trip: many rows go in
    // one. The embedded engine has no round trips to save.
    BatchedStatements statements(
        *SQL, runner, transaction.connection().isRemote(),
        [&run](const FileStatement &statement, const StatementOutcome &outcome) {
            run.report(statement, outcome);
        });
    RollbackOnUnwind rollbackOnInterruption(transaction);
    const int64_t read = run.runFile(reader, statements);
    if (run.retry)
        run.runRetries(runner);
    SQL->close();
    SQL->setDataStatementsOnly(false);
    run.result.prepared = runner.preparedRuns() + statements.batchedRuns();
    run.result.batched = statements.batchedRuns();
    run.finish(transaction, read, reader.wholeness().state == wholeness, errorLogPath);
    return run.result;
}

} // namespace dravel
