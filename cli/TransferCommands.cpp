/*
 * Runs an export or an import from the command line, from the option checks to the exit status.
 * Both refuse clashing file names, open the connection, attach a TerminalReport to a
 * TTableExporter and hand over to RunExport or RunImport, with FixedFiles answering the prompts;
 * the outcome and the report's problem count then decide the status. An export settles its
 * template before it connects. With --changes-since it also takes the new change point before the
 * rows are read, and saves it once the data file is written.
 */
#include "Commands.h"
#include "Options.h"
#include "SignalGuard.h"
#include "TemplateArguments.h"
#include "TerminalReport.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "model/ValueText.h"
#include "transfer/ChangeState.h"
#include "transfer/DatabaseIdentity.h"
#include "transfer/DataFileCheck.h"
#include "transfer/ErrorLogPath.h"
#include "transfer/ForeignKeyOrder.h"
#include "transfer/GeneratorSync.h"
#include "transfer/Runs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <unistd.h>

namespace dravel::cli {

namespace {

const char *exportHelp = R"(usage: dravel export --database DB --template FILE.vmt --output FILE.vmd
                     [--select MASTER,...] [--filter MASTER.FIELD=MIN..MAX ...]
                     [--update MASTER,...] [--merge MASTER,...] [--fk-order]
                     [--changes-since STATE] [--user NAME] [--compress]

Exports the rows of the template's master tables (all of them unless --select
names some) and their slave tables to a data file. A master is named by its
table name or its alias, a filter field by its column or its alias, letter
case ignored. --filter sets the range of one filter field of a master as you
would type it in the window (dates dd/mm/yyyy, times hh:mm or hh:mm:ss.zzzz,
date-times dd/mm/yyyy hh:mm); filter fields without --filter keep the
template's bounds. --update writes those masters and their slaves as UPDATE
statements; --merge as UPDATE OR INSERT ... MATCHING (keys) statements, which
bring the target's rows up to date whether they exist there or not. Tables
without key fields are left out of both, as problems. --fk-order writes the
masters in the source's foreign-key order (each after the tables its keys
refer to), keeping the template's order where no key decides, so that the
import needs no --retry.
--changes-since STATE exports only the rows inserted or updated since the
export that wrote STATE, as UPDATE OR INSERT ... MATCHING (keys) statements
(all rows when STATE does not exist yet, or belongs to another database or
selection, which is said), and writes STATE once the data file is in place
and no master had a problem. Deleted rows are not seen. --compress compresses
what travels between the server and this machine, which pays on a slow link
(a few Mbit/s) and costs time on a fast one. Exit status: 0 written,
1 some master reported a problem, 2 failure, no results or a lost connection
(nothing written), 130 or 143 after SIGINT or SIGTERM (nothing written).
)";

const char *importHelp =
    R"(usage: dravel import --database DB FILE.vmd [--error-log PATH] [--user NAME]
                     [--retry] [--sync-generators] [--any-sql] [--compress]
       dravel import --databases LIST FILE.vmd [--parallel N] [--error-log PATH]
                     [--user NAME] [--retry] [--any-sql] [--compress]

Runs the statements of a data file in one transaction; failing statements are
reported, skipped and written to the error log (default "error.log" in the
current folder), which is rewritten after every committed run. A data file
holds INSERT, UPDATE and UPDATE OR INSERT statements only, of names,
literals, NULL and BLOB markers as an export writes them: a file whose first
statement is another is refused before anything runs, and the error log is
left alone; any other statement (a SELECT, a function, a generator, an
expression) fails as "Sentencia no permitida en un fichero de datos" without
running. --any-sql runs such a hand-written script all the same. FILE may be
a pipe (/dev/stdin); it is read once.
--retry keeps the statements that fail on a foreign key and runs them again
after the rest of the file, pass after pass while any of them succeeds, so
tables may come in any order; only those still failing are reported.
--sync-generators raises, after a committed run, every generator that feeds a
column (identity columns, and columns a BEFORE INSERT trigger fills from
GEN_ID or NEXT VALUE FOR, active or not) to that column's largest value, and
reports each generator it moved, or that none needed moving; it never lowers
one. --compress compresses what travels between this machine and the server,
as for the export. Exit status: 0 every statement ran, 1 some failed or an UPDATE changed no
row or more than one, 2 the run failed as a whole or the connection was lost,
130 or 143 after SIGINT or SIGTERM (nothing committed in either case).
A file whose marks say it was cut short or changed after it was written is
refused whole (exit status 2); one without marks (older or hand-written) runs,
with an incident saying that its length could not be checked.
--databases LIST runs the file against every database of LIST (one a line, as
--database takes it; blank lines and lines beginning with # are left out), N
at a time (default 4), each in its own connection and transaction, with its
own error log: PATH with the database's number in the list before its
extension (error.1.log, error.2.log, ...). A database that cannot be reached
is tried 4 times, after pauses of 1, 2 and 4 seconds (the first pause in
milliseconds from DRAVEL_CONNECT_PAUSE_MS). One line per database as it
finishes, then a summary. Exit status: 0 every database committed every
statement, 1 some statements failed, 2 some database was not reached or
committed nothing, 130 or 143 after SIGINT or SIGTERM (every run not yet
committed rolled back).
)";

// The command knows its files from the start.
class FixedFiles : public RunPrompts
{
public:
    explicit FixedFiles(std::string path) : m_path(std::move(path)) {}
    std::optional<std::string> chooseExportFile() override { return m_path; }
    std::optional<std::string> chooseImportFile() override { return m_path; }
    void showNoResults() override { noResults = true; }
    // A file that is plainly no data file is refused whole, before anything
    // runs and with the error log left alone, unless --any-sql asks for it.
    void checkDataFile(const std::string &name, const std::string &readable) override
    {
        // The name is UTF-8 as typed while the text of an Error is Windows-1252, hence the
        // conversion here and in the checks below.
        if (!anySql && !looksLikeDataFile(readable))
            throw Error("El fichero " + utf8ToWin1252(name) +
                        " no es un fichero de datos (su primera sentencia no es INSERT ni UPDATE;"
                        " --any-sql lo ejecuta igualmente)");
    }
    bool noResults = false;
    bool anySql = false;

private:
    std::string m_path;
};

// Refused before anything runs: a long export must not end in a file that
// cannot be written.
void checkOutputFolder(const std::string &output)
{
    std::filesystem::path path(output);
    // A bare file name such as ventas.vmd has an empty parent path, so the current folder is
    // tested in its place.
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    // With an error_code the filesystem calls report a failure by their result instead of
    // throwing, so that the user gets the messages below.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw Error("La carpeta " + utf8ToWin1252(folder.string()) + " no existe");
    if (std::filesystem::is_directory(path, error))
        throw Error(utf8ToWin1252(output) + " es una carpeta, no un fichero");
    auto status = std::filesystem::status(path, error);
    // A path that does not exist yet passes, and so do regular files, character devices and FIFOs;
    // a socket or a block device is refused.
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_character_file(status) && !std::filesystem::is_fifo(status))
        throw Error("No se puede escribir " + utf8ToWin1252(output) + ": no es un fichero normal");
    // Devices and FIFOs are written into; anything else is replaced by a
    // new file of the folder.
    bool stream = std::filesystem::is_character_file(status) || std::filesystem::is_fifo(status);
    // Making a new file in a folder needs both write and search permission on it. Streams skip
    // this test: /dev/null can be written by a user who may not create files in /dev.
    if (!stream && access(folder.c_str(), W_OK | X_OK) != 0)
        throw Error("No se puede escribir en la carpeta " + utf8ToWin1252(folder.string()));
}

void openDatabase(db::Connection &connection, const Options &options)
{
    connection.setDatabaseName(options.value("database"));
    connection.setUserName(options.value("user", "SYSDBA"));
    // Has to be asked for before open, since compression is agreed while the connection is being
    // made. A local connection gets no warning below.
    connection.setWireCompression(options.has("compress"));
    connection.open();
    // Asked for and not given (a client or server without zlib): the run
    // goes on uncompressed, and says so.
    if (options.has("compress") && connection.isRemote() && !connection.isWireCompressed())
        std::cerr << "dravel: la conexión no va comprimida: el servidor o el cliente no "
                     "pueden comprimir\n";
}

void attachReport(TTableExporter &exporter, TerminalReport &report)
{
    // The exporter keeps these addresses and the callback holds report by reference, so report
    // must live as long as the exporter is at work.
    exporter.ProcessBar = &report;
    exporter.StatusBar = &report;
    exporter.Incident = [&report](const std::string &m, const TExpFilter *f, IncidentKind kind) {
        report.incident(m, f, kind);
    };
}

// The data are committed whatever happens here: a failure is a problem of
// the run, not of the import.
void reportGeneratorSync(db::Connection &connection, TerminalReport &report)
{
    // An Error becomes an incident that counts as a problem, so a committed import whose
    // generators could not be raised ends with status 1, not 2.
    try {
        std::vector<GeneratorMove> moves = syncGenerators(connection);
        for (const GeneratorMove &move : moves)
            report.incident("Generador " + move.generator + ": de " +
                                std::to_string(move.oldValue) + " a " +
                                std::to_string(move.newValue),
                            nullptr, IncidentKind::Information);
        // Said, so that silence never reads as "not looked at".
        if (moves.empty())
            report.incident("Ningún generador necesitaba moverse"_w, nullptr,
                            IncidentKind::Information);
    } catch (const Error &e) {
        report.incident(std::string("Algún problema con la Base de Datos: "_w) + e.what(), nullptr,
                        IncidentKind::Problem);
    }
}

// Narrows the selected masters to the changes since `state` when it belongs
// to this database and selection; says which way the export goes.
void startFromState(TExportTemplate &tpl, const std::optional<ChangeState> &state,
                    const ChangePoint &now, const std::string &selection, TerminalReport &report)
{
    // A first export is reported as Information, not as a Problem, so that it can still end with
    // status 0.
    if (!state) {
        report.incident("Primera exportación por cambios: se exportan todas las filas"_w, nullptr,
                        IncidentKind::Information);
        return;
    }
    // A value here is the reason why the state does not fit. It is reported as a Problem, which
    // makes the exit status 1 although all rows are exported.
    if (std::optional<std::string> why = whyNotChangesOnly(*state, now, selection)) {
        report.incident("Se exportan todas las filas: "_w + *why, nullptr, IncidentKind::Problem);
        return;
    }
    // The lower bound is the point saved by the earlier export, not the one just read: with 1200
    // in the state and 1500 in now, the masters get 1200, and 1500 is what a clean run saves for
    // the next time.
    for (auto &master : tpl.MasterTables)
        master->ChangedSince = state->point.since;
    report.incident("Se exportan las filas cambiadas desde la transacción "_w +
                        std::to_string(state->point.since),
                    nullptr, IncidentKind::Information);
}

// Once the data file is in place: the next export starts where this one
// did. A master that had a problem left its changes out, so the state
// stays and the next export takes them again.
void moveState(const std::string &path, const ChangeState &state, bool clean,
               TerminalReport &report)
{
    if (!clean) {
        report.incident("El estado "_w + utf8ToWin1252(path) +
                            " no avanza: alguna tabla ha tenido problemas y la próxima"
                            " exportación vuelve a tomar sus cambios"_w,
                        nullptr, IncidentKind::Problem);
        return;
    }
    writeChangeState(path, state);
    report.incident("Estado guardado en "_w + utf8ToWin1252(path) +
                        ": la próxima exportación toma los cambios desde la transacción "_w +
                        std::to_string(state.point.since),
                    nullptr, IncidentKind::Information);
}

} // namespace

// Masters whose rows others' keys refer to go first; a master's slaves stay
// with it.
static void putInForeignKeyOrder(TExportTemplate &tpl, db::Connection &connection)
{
    std::vector<std::string> names;
    for (const auto &master : tpl.MasterTables)
        names.push_back(master->TableName);
    // Only the owning pointers move; the master objects stay where they are, so addresses taken
    // earlier remain valid.
    std::vector<std::unique_ptr<TExpMasterTable>> ordered;
    for (const std::string &name : foreignKeyOrder(connection, names)) {
        // Masters already taken leave a null pointer behind, hence the test on m. It also lets a
        // table that is master twice be taken once for each time its name comes up, as the second
        // search passes over the emptied place.
        auto found = std::find_if(tpl.MasterTables.begin(), tpl.MasterTables.end(),
                                  [&](const auto &m) { return m && m->TableName == name; });
        // Relies on foreignKeyOrder returning just the names it was given: each one has to be
        // found here, and a name left out would drop its master when the vector is replaced.
        ordered.push_back(std::move(*found));
    }
    tpl.MasterTables = std::move(ordered);
}

// Has to work without an open connection: runExport calls it before openDatabase, so that mistakes
// in the template or the options end the run early.
void loadRunTemplate(TExportTemplate &tpl, const Options &options)
{
    std::string templatePath = options.value("template");
    if (!std::filesystem::exists(templatePath))
        throw Error("El fichero de plantilla " + utf8ToWin1252(templatePath) + " no existe");
    // A device or a pipe may never end (/dev/zero): a template is a file.
    if (!std::filesystem::is_regular_file(templatePath))
        throw Error("El fichero de plantilla " + utf8ToWin1252(templatePath) +
                    " no es un fichero normal");
    tpl.FileName = templatePath;
    checkTemplateFile(templatePath);
    tpl.Load();
    if (tpl.MasterTables.empty())
        throw Error("La plantilla " + utf8ToWin1252(templatePath) + " no tiene tablas maestras");

    std::vector<std::string> selected = splitList(options.values("select"));
    // The template's own Selected marks are overwritten. Without --select all masters are on; with
    // --select PEDIDOS all go off and PEDIDOS is switched on again.
    for (auto &master : tpl.MasterTables)
        master->Selected = selected.empty();
    for (const std::string &name : selected)
        findMaster(tpl, name).Selected = true;
    // The order matters: the conversion meets just the texts read from the file, --filter then
    // replaces the ranges it names, and checkRanges judges the final bounds of the selected
    // masters, so the selection must be settled by now.
    convertTemplateBounds(tpl);
    for (const std::string &argument : options.values("filter"))
        applyFilter(tpl, argument);
    checkRanges(tpl);
}

int runExport(const std::vector<std::string> &args)
{
    Options options(args,
                    {"database", "template", "output", "select", "filter", "update", "merge", "user",
                     "changes-since"},
                    {"help", "fk-order", "compress"});
    if (options.has("help")) {
        std::cout << exportHelp;
        return 0;
    }
    if (!options.positional().empty())
        throw options.unexpected(0);
    std::string output = options.value("output");
    // A first check on the database name as typed, before connecting; the second one, after
    // openDatabase, uses the file the connection reports.
    refuseWritingOver(output, "El fichero de salida",
                      {{localDatabaseFile(options.value("database")), "la base de datos"},
                       {options.value("template"), "la plantilla"}});
    checkOutputFolder(output);
    std::optional<std::string> statePath;
    std::optional<ChangeState> state;
    if (options.has("changes-since")) {
        statePath = options.value("changes-since");
        // Refused here because every master gets MergeMode further down, after the test for a
        // clash between --update and --merge, and would end up with both modes set.
        if (options.has("update"))
            throw UsageError(
                "--changes-since escribe UPDATE OR INSERT ... MATCHING: sobra --update");
        refuseWritingOver(*statePath, "El fichero de estado",
                          {{localDatabaseFile(options.value("database")), "la base de datos"},
                           {options.value("template"), "la plantilla"},
                           {output, "el fichero de salida"}});
        checkOutputFolder(*statePath);
        state = readChangeState(*statePath); // a file that is no state stops the run here
    }

    db::Connection connection;
    // Locals are destroyed in reverse order, so the exporter, query, transaction and guard all go
    // before the connection. The connection itself is opened later, once the template has been
    // accepted.
    SignalGuard signals(connection);
    db::Transaction transaction(connection);
    db::Query query(transaction);
    TTableExporter exporter;
    TExportTemplate &tpl = *exporter.Template;
    tpl.Database->Query = &query;
    loadRunTemplate(tpl, options);
    for (const std::string &name : splitList(options.values("update")))
        findMaster(tpl, name).UpdateMode = true;
    for (const std::string &name : splitList(options.values("merge"))) {
        TExpMasterTable &master = findMaster(tpl, name);
        // --update has been applied by now, so UpdateMode tells whether this master was named
        // there too, be it by table name or by alias. The name is Windows-1252 and a UsageError is
        // given UTF-8, hence the conversion back.
        if (master.UpdateMode)
            throw UsageError("la tabla maestra " + win1252ToUtf8(name) +
                             " no puede ir en --update y en --merge a la vez");
        master.MergeMode = true;
    }
    // Rows that come again, or that the shop has not got yet, are brought
    // up to date alike.
    std::string selection;
    if (statePath) {
        for (auto &master : tpl.MasterTables)
            master->MergeMode = true;
        // Taken before --fk-order can rearrange the masters, so that adding or dropping that
        // option does not by itself change the fingerprint.
        selection = selectionFingerprint(tpl);
    }

    openDatabase(connection, options);
    // However the database was named: the file its server has open.
    const auto databaseFile = openDatabaseFile(connection);
    refuseWritingOver(output, "El fichero de salida", {{databaseFile, "la base de datos"}});
    if (statePath)
        refuseWritingOver(*statePath, "El fichero de estado", {{databaseFile, "la base de datos"}});
    // Before the rows are read: whatever commits after it is in the next
    // export.
    std::optional<ChangePoint> point;
    // Filled under the same condition as statePath, so *point is read below only when it holds a
    // value.
    if (statePath)
        point = readChangePoint(connection);
    if (options.has("fk-order"))
        putInForeignKeyOrder(tpl, connection);
    TerminalReport report;
    attachReport(exporter, report);
    if (statePath)
        startFromState(tpl, state, *point, selection, report);
    // Counted after startFromState, whose Problem about an unfit state must not keep the new one
    // from being saved. With that one problem and none during the export, 1 == 1 moves the state
    // on, while the exit status is still 1.
    const int problemsBefore = report.problems();
    for (const auto &master : tpl.MasterTables)
        if (master->Selected)
            report.incident(master->DisplayName(), master->Filter.get(), IncidentKind::Information);

    FixedFiles files(output);
    ExportOutcome outcome = RunExport(exporter, files);
    // An export that was interrupted or had no results leaves the state alone, so the next one
    // starts again from the old point.
    if (statePath && outcome == ExportOutcome::Written)
        moveState(*statePath, {*point, selection, options.value("database")},
                  report.problems() == problemsBefore, report);
    report.finish();
    // An interruption without a signal, such as a lost connection, ends with 2. Either way the
    // commit below is not reached.
    if (outcome == ExportOutcome::Interrupted)
        return signals.signal() ? signals.exitStatus() : 2;
    transaction.commit();
    if (outcome != ExportOutcome::Written) {
        std::cerr << "dravel: No ha habido resultados!\n";
        return 2;
    }
    return report.problems() > 0 ? 1 : 0;
}

int runImport(const std::vector<std::string> &args)
{
    Options options(args, {"database", "databases", "parallel", "error-log", "user"},
                    {"help", "retry", "sync-generators", "any-sql", "compress"});
    if (options.has("help")) {
        std::cout << importHelp;
        return 0;
    }
    if (options.positional().size() != 1)
        throw UsageError("indique un fichero de datos (dravel import --help)");
    // Branches off before the checks that concern a single database, so --parallel is refused only
    // when --databases is absent.
    if (options.has("databases"))
        return runImportToMany(options);
    if (options.has("parallel"))
        throw UsageError("--parallel va con --databases");
    const std::string &input = options.positional().front();
    if (!options.has("database"))
        throw UsageError("falta la base de datos: dravel import --database BD " + input);
    std::string errorLog = options.value("error-log", "error.log");
    // The data file is on the list too: the log is rewritten after a committed run and would
    // replace the statements just read.
    refuseWritingOver(errorLog, "El registro de errores",
                      {{localDatabaseFile(options.value("database")), "la base de datos"},
                       {input, "el fichero de datos"}});

    db::Connection connection;
    SignalGuard signals(connection);
    openDatabase(connection, options);
    refuseWritingOver(errorLog, "El registro de errores",
                      {{openDatabaseFile(connection), "la base de datos"}});
    openImportConnection(connection);
    db::Transaction transaction(connection);
    db::Statement statement(transaction);
    TTableExporter exporter;
    exporter.SQL = &statement;
    exporter.RetryForeignKeys = options.has("retry");
    exporter.AnySql = options.has("any-sql");
    TerminalReport report;
    attachReport(exporter, report);

    FixedFiles files(input);
    // Both gates get the same answer: checkDataFile judges the file by its first statement, the
    // exporter each statement as it comes. Setting one alone would stop a script that the other
    // lets through.
    files.anySql = exporter.AnySql;
    ImportResult result;
    ImportOutcome outcome = RunImport(exporter, files, errorLog, &result);
    // Only after a commit, since the generators follow the values stored in the tables, and before
    // finish, because an incident can draw the progress line again.
    if (options.has("sync-generators") && result.committed)
        reportGeneratorSync(connection, report);
    report.finish();
    if (outcome == ImportOutcome::Interrupted)
        return signals.signal() ? signals.exitStatus() : 2;
    // Tested before committed, so that an empty file ends with 0 whatever result holds.
    if (outcome == ImportOutcome::EmptyFile)
        return 0;
    // Comes before the count of failed statements: a run that saved nothing ends with 2, not 1.
    if (!result.committed)
        return 2;
    // The report's count adds problems that are no failed statement, such as a generator sync that
    // threw: with failed at 0 and one such problem the status is 1.
    return result.failed > 0 || report.problems() > 0 ? 1 : 0;
}

} // namespace dravel::cli
