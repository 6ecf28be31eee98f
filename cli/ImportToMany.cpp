// dravel import FILE --databases LIST: one data file into many databases at
// once, each in its own connection and transaction.
#include "Commands.h"
#include "Options.h"
#include "SignalGuard.h"
#include "TerminalReport.h"

#include "db/Cancellation.h"
#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "model/ValueText.h"
#include "transfer/DatabaseIdentity.h"
#include "transfer/DataFileCheck.h"
#include "transfer/DataFileReader.h"
#include "transfer/ErrorLogPath.h"
#include "transfer/Runs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

namespace dravel::cli {

namespace {

// Tries to reach a database: the first pause, doubled after each attempt.
constexpr int connectAttempts = 4;
constexpr int defaultPauseMs = 1000;

enum class Outcome
{
    Committed,
    StatementsFailed, // committed, with statements that failed or changed no row or many
    NotReached,
    NotCommitted,
    Cancelled,
};

struct Target
{
    int number = 0; // from 1, in the order of the list
    std::string name;
    std::string errorLog;
};

struct TargetResult
{
    Outcome outcome = Outcome::Cancelled;
    ImportResult import;
    std::string reason; // Windows-1252
};

// One database a line, as --database takes it; blank lines and lines that
// begin with "#" are left out.
std::vector<std::string> readDatabaseList(const std::string &path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw Error("La lista de bases de datos " + utf8ToWin1252(path) +
                    " no existe o no es un fichero normal");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        line = std::string(trimmed(line));
        if (line.empty() || line[0] == '#')
            continue;
        // Two runs on one database would wait on each other's rows.
        if (std::find(names.begin(), names.end(), line) != names.end())
            throw Error("La base de datos " + utf8ToWin1252(line) +
                        " está dos veces en la lista "_w + utf8ToWin1252(path));
        names.push_back(line);
    }
    if (names.empty())
        throw Error("La lista de bases de datos " + utf8ToWin1252(path) + " está vacía"_w);
    return names;
}

// error.log gives error.1.log, error.2.log, ... in the order of the list.
std::string errorLogFor(const std::string &base, int number)
{
    std::filesystem::path path(base);
    std::filesystem::path name = path.stem();
    name += "." + std::to_string(number);
    name += path.extension();
    return (path.parent_path() / name).string();
}

int firstPauseMs()
{
    // Tests keep the pauses short.
    if (const char *text = std::getenv("DRAVEL_CONNECT_PAUSE_MS")) {
        char *end = nullptr;
        long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms >= 0 && ms <= 600000)
            return static_cast<int>(ms);
    }
    return defaultPauseMs;
}

// The connections of the runs under way, so that a signal cancels the call
// running on each.
class ConnectionRegistry
{
public:
    void add(db::Connection *connection)
    {
        std::lock_guard lock(m_mutex);
        m_connections.insert(connection);
    }
    void remove(db::Connection *connection)
    {
        std::lock_guard lock(m_mutex);
        m_connections.erase(connection);
    }
    void cancelAll()
    {
        {
            std::lock_guard lock(m_mutex);
            for (db::Connection *connection : m_connections)
                connection->cancelOperation();
        }
        m_wake.notify_all();
    }
    // Waits `ms`, or less when a cancel comes.
    void pause(int ms)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), [] { return cancelRequested(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<db::Connection *> m_connections;
};

class Registered
{
public:
    Registered(ConnectionRegistry &registry, db::Connection &connection)
        : m_registry(registry), m_connection(connection)
    {
        m_registry.add(&m_connection);
    }
    ~Registered() { m_registry.remove(&m_connection); }
    Registered(const Registered &) = delete;
    Registered &operator=(const Registered &) = delete;

private:
    ConnectionRegistry &m_registry;
    db::Connection &m_connection;
};

// What every run shares; the output is written by one run at a time.
struct Shared
{
    const Options &options;
    std::string dataFile; // the file to read (a pipe's copy)
    ConnectionRegistry &registry;
    std::mutex output;
    int pauseMs = defaultPauseMs;
};

// Opens the connection an import runs on; a database that cannot be
// reached (the network, a server down or shut down) is tried again after
// growing pauses. Returns false, with the reason, when it was not reached.
bool connect(db::Connection &connection, const Target &target, Shared &shared, std::string &reason)
{
    int pause = shared.pauseMs;
    for (int attempt = 1;; ++attempt) {
        throwIfCancelled();
        try {
            connection.setDatabaseName(target.name);
            connection.setUserName(shared.options.value("user", "SYSDBA"));
            connection.setWireCompression(shared.options.has("compress"));
            connection.open();
            openImportConnection(connection);
            return true;
        } catch (const Interrupted &e) {
            if (e.reason() == Interrupted::Reason::Cancelled)
                throw;
            reason = e.what();
            if (attempt == connectAttempts) {
                reason = "no se ha podido conectar tras " + std::to_string(attempt) +
                         " intentos: " + reason;
                return false;
            }
        } catch (const Error &e) {
            // A missing file or a wrong password does not mend itself.
            reason = std::string("no se ha podido conectar: ") + e.what();
            return false;
        }
        shared.registry.pause(pause);
        pause *= 2;
    }
}

TargetResult importInto(const Target &target, Shared &shared)
{
    TargetResult result;
    db::Connection connection;
    Registered registered(shared.registry, connection);
    try {
        if (!connect(connection, target, shared, result.reason)) {
            result.outcome = Outcome::NotReached;
            return result;
        }
        // However the database was named in the list: the file its server
        // has open is never this database's error log.
        refuseWritingOver(target.errorLog, "El registro de errores",
                          {{openDatabaseFile(connection), "la base de datos"}});
        db::Transaction transaction(connection);
        db::Statement statement(transaction);
        TTableExporter exporter;
        exporter.SQL = &statement;
        exporter.RetryForeignKeys = shared.options.has("retry");
        exporter.AnySql = shared.options.has("any-sql");
        // Each row's problem is in this database's error log; the terminal
        // gets them too, named by the database's number.
        exporter.Incident = [&](const std::string &message, const TExpFilter *, IncidentKind kind) {
            if (kind != IncidentKind::Problem)
                return;
            result.reason = message;
            std::lock_guard lock(shared.output);
            std::cerr << timeOfDay() << "  [" << target.number << "] "
                      << win1252ToUtf8(oneLine(message)) << '\n';
        };
        result.import = exporter.Import(shared.dataFile, target.errorLog);
        const ImportResult &r = result.import;
        if (!r.committed)
            result.outcome = Outcome::NotCommitted;
        else if (r.failed > 0 || r.unchanged > 0 || r.widened > 0)
            result.outcome = Outcome::StatementsFailed;
        else
            result.outcome = Outcome::Committed;
    } catch (const Interrupted &e) {
        result.outcome = e.reason() == Interrupted::Reason::Cancelled ? Outcome::Cancelled
                                                                      : Outcome::NotCommitted;
        result.reason = e.what();
    } catch (const Error &e) {
        result.outcome = Outcome::NotCommitted;
        result.reason = e.what();
    }
    return result;
}

// "[2] tienda2.fdb: confirmada: 120 sentencias, 1 fallida (error.2.log)"
std::string finishLine(const Target &target, const TargetResult &result)
{
    std::string line =
        "[" + std::to_string(target.number) + "] " + utf8ToWin1252(target.name) + ": ";
    const ImportResult &r = result.import;
    auto counts = [&] {
        std::string text = std::to_string(r.statements) + " sentencias";
        if (r.failed > 0)
            text += ", " + std::to_string(r.failed) + " fallidas";
        if (r.unchanged + r.widened > 0)
            text += ", " + std::to_string(r.unchanged + r.widened) + " avisos";
        return text + " (registro de errores " + utf8ToWin1252(target.errorLog) + ")";
    };
    switch (result.outcome) {
    case Outcome::Committed:
        return line + "confirmada: " + counts();
    case Outcome::StatementsFailed:
        return line + "confirmada con sentencias fallidas: " + counts();
    case Outcome::NotReached:
        return line + "no alcanzada, " + oneLine(result.reason);
    case Outcome::NotCommitted:
        return line + "no confirmada, no se ha importado nada: " + oneLine(result.reason);
    case Outcome::Cancelled:
        return line + "cancelada, no se ha importado nada";
    }
    return line;
}

} // namespace

int runImportToMany(const Options &options)
{
    const std::string &input = options.positional().front();
    if (options.has("database"))
        throw UsageError("--database y --databases no van juntas");
    if (options.has("sync-generators"))
        throw UsageError("--sync-generators va con --database, no con --databases");
    int parallel = 4;
    if (options.has("parallel")) {
        const std::string text = options.value("parallel");
        if (text.empty() || text.size() > 3 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(text) < 1)
            throw UsageError("--parallel espera un número de 1 a 999");
        parallel = std::stoi(text);
    }
    std::vector<std::string> names = readDatabaseList(options.value("databases"));
    const std::string errorLog = options.value("error-log", "error.log");
    std::vector<Target> targets;
    for (size_t k = 0; k < names.size(); ++k) {
        Target target{static_cast<int>(k + 1), names[k],
                      errorLogFor(errorLog, static_cast<int>(k + 1))};
        checkErrorLogPath(input, target.errorLog);
        refuseWritingOver(
            target.errorLog, "El registro de errores",
            {{localDatabaseFile(target.name), "la base de datos"}, {input, "el fichero de datos"}});
        targets.push_back(std::move(target));
    }

    ConnectionRegistry registry;
    SignalGuard signals([&registry] { registry.cancelAll(); });
    // Read once, checked once: a file that is cut or changed, or no data
    // file, reaches no database.
    DataFileSource source(input);
    if (!options.has("any-sql") && !looksLikeDataFile(source.path()))
        throw Error("El fichero " + utf8ToWin1252(input) +
                    " no es un fichero de datos (su primera sentencia no es INSERT ni UPDATE;"
                    " --any-sql lo ejecuta igualmente)");
    DataFileReader::Scan scan = DataFileReader::scan(source.path());
    if (scan.wholeness.state == Wholeness::State::Cut ||
        scan.wholeness.state == Wholeness::State::Changed)
        throw Error("El fichero de datos " + scan.wholeness.problem + ": no se importa nada");
    if (scan.statements == 0) {
        printLine("El fichero está vacío"_w);
        return 0;
    }

    Shared shared{options, source.path(), registry, {}, firstPauseMs()};
    std::vector<TargetResult> results(targets.size());
    std::atomic<size_t> nextTarget{0};
    auto work = [&] {
        CancelScope scope(signals.token());
        for (size_t k; (k = nextTarget++) < targets.size();) {
            results[k] = cancelRequested() ? TargetResult{} : importInto(targets[k], shared);
            std::lock_guard lock(shared.output);
            printLine(finishLine(targets[k], results[k]));
            std::cout.flush();
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < std::min<int>(parallel, static_cast<int>(targets.size())); ++i)
        workers.emplace_back(work);
    for (std::thread &worker : workers)
        worker.join();

    int counts[5] = {};
    for (const TargetResult &result : results)
        ++counts[static_cast<int>(result.outcome)];
    printLine("Resumen: " + std::to_string(targets.size()) +
              " bases de datos: " + std::to_string(counts[0]) + " confirmadas, " +
              std::to_string(counts[1]) + " confirmadas con sentencias fallidas, " +
              std::to_string(counts[2]) + " no alcanzadas, " + std::to_string(counts[3]) +
              " no confirmadas, " + std::to_string(counts[4]) + " canceladas");
    if (signals.signal())
        return signals.exitStatus();
    if (counts[2] + counts[3] + counts[4] > 0)
        return 2;
    return counts[1] > 0 ? 1 : 0;
}

} // namespace dravel::cli
