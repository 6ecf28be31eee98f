/*
 * Feeds data files to RunImport over a one-table temporary database and checks the rows left, the
 * incidents reported, the error log and the counts in the result. The fixture's run() writes a
 * text to a file, gives it as the user's choice and starts the import; tests that need another
 * path or log call RunImport themselves. Lines are counted from 0 in the messages. Some tests set
 * the process-messages hook to cancel the run or change the file midway, and clear it as soon as
 * the run returns.
 */
#include "support/TempDatabase.h"

#include "db/Cancellation.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "TestPrompts.h"
#include "transfer/Runs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace dravel;

namespace {

struct Incident
{
    std::string message;
    IncidentKind kind;
};

// Binary, so that line breaks compare byte for byte. A file that cannot be opened reads as an
// empty string.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// N is plain text while T and U are text blobs, so that one statement can mix both kinds of value.
// The statement works in the fixture's transaction, which lets a test ask afterwards whether the
// run left it active.
class Import : public testing::Test
{
protected:
    Import()
        : database({"CREATE TABLE C (A INTEGER NOT NULL PRIMARY KEY, N VARCHAR(40), "
                    "T BLOB SUB_TYPE TEXT, U BLOB SUB_TYPE TEXT)"}),
          transaction(database.connection()), statement(transaction)
    {
        exporter.SQL = &statement;
        exporter.Incident = [this](const std::string &m, const TExpFilter *, IncidentKind kind) {
            incidents.push_back({m, kind});
        };
        // Only a path: the file is there once a test or a run has written it.
        errorLog = database.dir().file("error.log").string();
    }

    // Replaces the data file on each call. The incidents are not cleared here, so a test that runs
    // twice and looks at them by index must clear them in between.
    ImportOutcome run(const std::string &content)
    {
        std::string path = database.dir().file("data.vmd").string();
        // The temporary stream closes at the end of this line, so the content is on disk before
        // the import opens the file.
        std::ofstream(path, std::ios::binary) << content;
        files.file = path;
        return RunImport(exporter, files, errorLog, &result);
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> m;
        for (const auto &i : incidents)
            m.push_back(i.message);
        return m;
    }

    test::TempDatabase database;
    db::Transaction transaction;
    db::Statement statement;
    TTableExporter exporter;
    test::TestPrompts files;
    std::vector<Incident> incidents;
    std::string errorLog;
    ImportResult result;
};

} // namespace

TEST_F(Import, FailingStatementIsLoggedAndTheOthersCommitted)
{
    // Must be gone afterwards: the run replaces the log and does not append to it.
    std::ofstream(errorLog) << "old content";
    run("INSERT INTO C(A) VALUES ('1');\r\nINSERT INTO C(A) VALUES ('x');\r\n"
        "INSERT INTO C(A) VALUES ('3');\r\n");
    auto m = messages();
    // Four incidents open the run (start, file loaded, length not checked, transaction started)
    // and two close it. The first problem of a run is therefore at index 4, which the other tests
    // rely on.
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0], "Comienzo del proceso de importaci\xF3n");
    EXPECT_TRUE(m[1].starts_with("Cargado fichero /"));
    // Written by hand: nothing in it says how long it should be.
    EXPECT_EQ(m[2], "No se ha podido comprobar la longitud del fichero: no lleva marca de final");
    EXPECT_EQ(m[3], "Transacci\xF3n iniciada");
    EXPECT_TRUE(m[4].starts_with("Error en l\xEDnea (1): ")) << m[4];
    EXPECT_EQ(m[5], "Transacci\xF3n finalizada");
    EXPECT_EQ(m[6], "Fin del proceso de importaci\xF3n");
    std::vector<IncidentKind> kinds;
    for (const auto &i : incidents)
        kinds.push_back(i.kind);
    EXPECT_EQ(kinds, (std::vector<IncidentKind>{
                         IncidentKind::Information, IncidentKind::DataFileLoaded,
                         IncidentKind::Information, IncidentKind::TransactionStarted,
                         IncidentKind::Problem,
                         IncidentKind::TransactionFinished, IncidentKind::Information}));
    EXPECT_EQ(database.column("SELECT A FROM C ORDER BY A"), (std::vector<std::string>{"1", "3"}));
    std::string log = slurp(errorLog);
    EXPECT_TRUE(log.starts_with("Error en l\xEDnea (1): ")) << log;
    // An entry is the message, two colons and a line break, then the statement as it stands in the
    // file.
    EXPECT_TRUE(log.ends_with("::\r\nINSERT INTO C(A) VALUES ('x');\r\n")) << log;
    EXPECT_EQ(result.failed, 1);
    EXPECT_TRUE(result.committed);

    // A clean run rewrites the log empty.
    incidents.clear();
    // A new key, since rows 1 and 3 are committed and a repeated one would fail.
    run("INSERT INTO C(A) VALUES ('4');\r\n");
    EXPECT_EQ(slurp(errorLog), "");
}

TEST_F(Import, BlobsLineBreaksAndMarkersInsideText)
{
    // The marker counts only outside quotes. In the second row it is inside the text for N and is
    // stored as it stands, with its doubled quotes made single. A blob column also takes a plain
    // literal, as U does in the first row, and a line break inside quotes belongs to the value.
    run("INSERT INTO C(A,T,U) VALUES ('1',::BLOB::'It''s','two\r\nlines');\r\n"
        "INSERT INTO C(A,N,T) VALUES ('2','::BLOB::''no''',::BLOB::'a\nb');\r\n"
        "INSERT INTO C(A,T,U) VALUES ('3',::BLOB::'x',::BLOB::'y');\r\n");
    // Shows the first problem, if there is one, when the count is wrong.
    EXPECT_EQ(result.failed, 0) << (incidents.size() > 4 ? incidents[4].message : "");
    EXPECT_EQ(database.column("SELECT T FROM C ORDER BY A"),
              (std::vector<std::string>{"It's", "a\nb", "x"}));
    EXPECT_EQ(database.column("SELECT U FROM C ORDER BY A"),
              (std::vector<std::string>{"two\r\nlines", "<null>", "y"}));
    EXPECT_EQ(database.column("SELECT N FROM C WHERE A = 2"),
              std::vector<std::string>{"::BLOB::'no'"});
}

TEST_F(Import, UpdateThatChangesNoRowIsAWarning)
{
    database.exec("INSERT INTO C(A,N) VALUES (1,'a')");
    run("UPDATE C SET N='b' WHERE A='1';\r\nUPDATE C SET N='c' WHERE A='2';\r\n"
        "UPDATE C SET N = 'd' WHERE A = 3;\r\nINSERT INTO C(A,T) VALUES "
        "('1',::BLOB::'x''\r\ny');\r\n");
    // Four opening incidents, two warnings, one error and two closing ones.
    ASSERT_EQ(incidents.size(), 9u) << testing::PrintToString(messages());
    EXPECT_EQ(incidents[4].message,
              "La sentencia de la l\xEDnea (1) no ha modificado ninguna fila");
    EXPECT_EQ(incidents[4].kind, IncidentKind::Problem);
    EXPECT_EQ(incidents[5].message,
              "La sentencia de la l\xEDnea (2) no ha modificado ninguna fila");
    EXPECT_TRUE(incidents[6].message.starts_with("Error en l\xEDnea (3), hasta la l\xEDnea (4): "))
        << incidents[6].message;
    // A statement that changes no row is counted apart from the failed ones, though its incident
    // has the kind Problem as well.
    EXPECT_EQ(result.unchanged, 2);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(database.column("SELECT N FROM C"), std::vector<std::string>{"b"});
    // The log holds each statement exactly as the file does.
    std::string log = slurp(errorLog);
    EXPECT_TRUE(log.starts_with("Aviso en l\xEDnea (1)::\r\nUPDATE C SET N='c' WHERE A='2';\r\n"
                                "Aviso en l\xEDnea (2)::\r\nUPDATE C SET N = 'd' WHERE A = 3;\r\n"
                                "Error en l\xEDnea (3), hasta la l\xEDnea (4): "))
        << log;
    EXPECT_TRUE(log.ends_with("::\r\nINSERT INTO C(A,T) VALUES ('1',::BLOB::'x''\r\ny');\r\n"))
        << log;
}

TEST_F(Import, IndexesCountFileLines)
{
    run("INSERT INTO C(A,N) VALUES ('1','a\r\nb');\r\nBAD;\r\n");
    ASSERT_GE(incidents.size(), 5u);
    EXPECT_TRUE(incidents[4].message.starts_with("Error en l\xEDnea (2): ")) << incidents[4].message;
}

TEST_F(Import, EmptyFilesAndCancellation)
{
    // A file of no bytes ends the run before a transaction starts.
    EXPECT_EQ(run(""), ImportOutcome::EmptyFile);
    EXPECT_EQ(messages()[2], "El fichero est\xE1 vac\xEDo");
    EXPECT_FALSE(transaction.isActive());

    incidents.clear();
    run("\r\n");
    ASSERT_GE(incidents.size(), 5u);
    EXPECT_TRUE(incidents[4].message.starts_with("Error en l\xEDnea (0): "));

    incidents.clear();
    files.file.reset();
    RunImport(exporter, files, errorLog);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Comienzo del proceso de importaci\xF3n",
                                                    "Proceso cancelado",
                                                    "Fin del proceso de importaci\xF3n"}));

    incidents.clear();
    files.file = database.dir().file("missing.vmd").string();
    // The missing file reaches the caller as an exception, yet the closing incident is still
    // reported first.
    EXPECT_THROW(RunImport(exporter, files, errorLog), Error);
    EXPECT_EQ(messages().back(), "Fin del proceso de importaci\xF3n");
}

TEST_F(Import, TransactionStatementsAreRefusedAndNothingCommitsEarly)
{
    const std::string refused[] = {"COMMIT;",
                                   "COMMIT RETAIN;",
                                   "ROLLBACK;",
                                   "ROLLBACK RETAIN;",
                                   "SET TRANSACTION;",
                                   "SAVEPOINT S1;",
                                   "RELEASE SAVEPOINT S1;"};
    std::string file = "INSERT INTO C(A) VALUES ('1');\r\n";
    for (const std::string &statement : refused)
        file += statement + "\r\n";
    file += "INSERT INTO C(A) VALUES ('2');\r\n";
    // Refused statements do not stop the run: it ends as Imported, and both INSERTs around them
    // are committed. Row 1 shows that the ROLLBACK lines undid nothing.
    EXPECT_EQ(run(file), ImportOutcome::Imported);
    EXPECT_EQ(result.failed, static_cast<int64_t>(std::size(refused)));
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(incidents[4 + i].message, "Error en l\xEDnea (" + std::to_string(i + 1) +
                                                "): Sentencia no permitida en un fichero de datos")
            << refused[i];
    EXPECT_EQ(database.column("SELECT A FROM C ORDER BY A"), (std::vector<std::string>{"1", "2"}));

    // The rows before a COMMIT stay in the run's one transaction: a run
    // cancelled after it leaves none of them.
    database.exec("DELETE FROM C");
    std::ofstream(errorLog, std::ios::binary) << "previous";
    int statements = 0;
    CancelToken cancel;
    // Declared after the token it refers to, so that it ends first.
    CancelScope scope(cancel);
    setProcessMessages([&] {
        if (++statements == 3)
            cancel.request();
    });
    incidents.clear();
    ImportOutcome outcome =
        run("INSERT INTO C(A) VALUES ('1');\r\nCOMMIT;\r\n"
            "INSERT INTO C(A) VALUES ('2');\r\nINSERT INTO C(A) VALUES ('3');\r\n");
    setProcessMessages({});
    EXPECT_EQ(outcome, ImportOutcome::Interrupted);
    EXPECT_EQ(messages().back(), "Fin del proceso de importaci\xF3n");
    EXPECT_EQ(messages()[messages().size() - 2], "Proceso cancelado");
    EXPECT_FALSE(transaction.isActive());
    // Row 1 came before the COMMIT and is gone too, so that line ended no transaction.
    EXPECT_TRUE(database.column("SELECT A FROM C").empty());
    EXPECT_EQ(slurp(errorLog), "previous");
}

TEST_F(Import, ParametersTheRunDoesNotBindFail)
{
    // A parameter is no value of a data file; a hand-written script's is
    // one the run does not bind.
    const std::string file =
        "INSERT INTO C(A,N) VALUES ('1',:NOMBRE);\r\nINSERT INTO C(A,N) VALUES "
        "('2',':NOMBRE');\r\n";
    // In the first statement :NOMBRE stands outside quotes and is a parameter; in the second it is
    // quoted and therefore plain text, which is stored.
    run(file);
    ASSERT_EQ(result.failed, 1);
    EXPECT_EQ(incidents[4].message,
              "Error en l\xEDnea (0): Sentencia no permitida en un fichero de datos");
    EXPECT_EQ(database.column("SELECT N FROM C"), std::vector<std::string>{":NOMBRE"});
    // Without this the second run would fail on key 2 as well, and the count of 1 would not hold.
    database.exec("DELETE FROM C");
    incidents.clear();
    // Now the statement is let through as a script's would be, and fails later for want of a
    // value, hence the other message.
    exporter.AnySql = true;
    run(file);
    ASSERT_EQ(result.failed, 1);
    EXPECT_EQ(incidents[4].message, "Error en l\xEDnea (0): Par\xE1metro sin valor: :NOMBRE");
    EXPECT_EQ(database.column("SELECT N FROM C"), std::vector<std::string>{":NOMBRE"});
}

TEST_F(Import, StatementsOverSeveralLinesAndUnclosedQuotesNameTheirLines)
{
    run("INSERT INTO C(A,N) VALUES ('x','a\r\nb');\r\n"
        "INSERT INTO C(A) VALUES ('1');\r\n"
        "INSERT INTO C(A,N) VALUES ('2','open);\r\n"
        "INSERT INTO C(A) VALUES ('3');\r\n"
        "INSERT INTO C(A) VALUES ('4');\r\n");
    EXPECT_EQ(database.column("SELECT A FROM C"), std::vector<std::string>{"1"});
    // The unclosed remainder counts as one failure, not as three.
    ASSERT_EQ(result.failed, 2);
    EXPECT_TRUE(incidents[4].message.starts_with("Error en l\xEDnea (0), hasta la l\xEDnea (1): "))
        << incidents[4].message;
    EXPECT_EQ(incidents[5].message,
              "Comilla sin cerrar desde la l\xEDnea (3): 3 l\xEDneas sin ejecutar");
    std::string log = slurp(errorLog);
    EXPECT_NE(log.find("Error en l\xEDnea (0), hasta la l\xEDnea (1): "), std::string::npos) << log;
    EXPECT_NE(log.find("Comilla sin cerrar desde la l\xEDnea (3): 3 l\xEDneas sin ejecutar"),
              std::string::npos)
        << log;
}

TEST_F(Import, ErrorLogThatWouldHarmTheDataFileIsRefusedBeforeTheRun)
{
    std::string data = database.dir().file("error.log").string();
    const std::string content = "INSERT INTO C(A) VALUES ('1');\r\n";
    std::ofstream(data, std::ios::binary) << content;
    std::string link = database.dir().file("link.log").string();
    std::filesystem::create_symlink(data, link);
    files.file = data;
    // The data file under its own name, through a link, and as a relative name that only matches
    // from inside its directory.
    for (const std::string &log : {data, link, std::string("error.log")}) {
        std::string logPath = log;
        std::filesystem::path cwd = std::filesystem::current_path();
        // The current directory belongs to the whole process, so it is put back after each round,
        // before the temporary one is removed.
        std::filesystem::current_path(database.dir().path());
        try {
            RunImport(exporter, files, logPath);
            ADD_FAILURE() << logPath;
        } catch (const Error &e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("El registro de errores no puede ser"))
                << e.what();
        }
        std::filesystem::current_path(cwd);
        EXPECT_EQ(slurp(data), content);
    }
    try {
        // A log whose folder does not exist is refused before the run too, and the folder is not
        // created.
        RunImport(exporter, files, database.dir().file("no/such/error.log").string());
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("No existe la carpeta del registro de errores"))
            << e.what();
    }
    EXPECT_TRUE(database.column("SELECT A FROM C").empty());
    EXPECT_FALSE(transaction.isActive());
}

TEST_F(Import, FileThatChangesDuringTheRunCommitsNothing)
{
    // Larger than one read of the file, so that the lines added while the
    // run goes on are read too.
    std::string content;
    // About 160 KB in all. The keys stop at 2999, so the added 99999 cannot clash with one of
    // them.
    for (int i = 0; i < 3000; ++i)
        content += "INSERT INTO C(A,N) VALUES ('" + std::to_string(i) + "','fila de relleno');\r\n";
    std::string path = database.dir().file("data.vmd").string();
    bool appended = false;
    // Adds its line on the first call only, and not once a run has committed. By then the 3000
    // statements have been counted, so the reading finds 3001.
    setProcessMessages([&] {
        if (!appended && !result.committed) {
            appended = true;
            std::ofstream(path, std::ios::binary | std::ios::app)
                << "INSERT INTO C(A) VALUES ('99999');\r\n";
        }
    });
    std::ofstream(errorLog, std::ios::binary) << "previous";
    run(content);
    setProcessMessages({});
    EXPECT_TRUE(appended);
    EXPECT_FALSE(result.committed);
    const std::vector<std::string> m = messages();
    // Searched for by text, not by index. The literal is split after \xED because the next
    // letters, d and a, are hexadecimal digits and would be taken into the escape.
    EXPECT_NE(std::find(m.begin(), m.end(),
                        "El fichero ha cambiado durante la importaci\xF3n (3000 sentencias "
                        "contadas, 3001 le\xED"
                        "das): no se confirma nada"),
              m.end())
        << testing::PrintToString(m);
    // The two counts disagree, so the whole transaction is given up, including the 3000 rows that
    // were in the file from the start, and the earlier log is kept.
    EXPECT_TRUE(database.column("SELECT A FROM C").empty());
    EXPECT_EQ(slurp(errorLog), "previous");
}

TEST_F(Import, ErrorLogThatIsTheDatabaseIsRefusedBeforeTheRun)
{
    std::string link = database.dir().file("db.log").string();
    std::filesystem::create_symlink(database.name(), link);
    // A valid data file apart from the database, so that the choice of log is the only reason to
    // refuse the run.
    std::string data = database.dir().file("data.vmd").string();
    std::ofstream(data, std::ios::binary) << "INSERT INTO C(A) VALUES ('1');\r\n";
    files.file = data;
    // A log opened for writing would cut the database file short, which the size would show.
    const auto size = std::filesystem::file_size(database.name());
    for (const std::string &log : {database.name(), link}) {
        try {
            RunImport(exporter, files, log);
            ADD_FAILURE() << log;
        } catch (const Error &e) {
            EXPECT_TRUE(
                std::string(e.what()).starts_with("El registro de errores no puede ser la base"))
                << e.what();
        }
    }
    EXPECT_EQ(std::filesystem::file_size(database.name()), size);
    EXPECT_TRUE(database.column("SELECT A FROM C").empty());
}
