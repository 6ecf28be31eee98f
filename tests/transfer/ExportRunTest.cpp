/*
 * Runs the table export against a temporary database and compares the data file, the reported
 * incidents, the status texts and the outcome. The fixture builds a template of three masters, one
 * of them with two slaves, and hands RunExport a set of scripted prompts whose file member stands
 * for the user's choice of target. A test changes the template, the rows or that choice before it
 * starts the run. The last test needs no database: it drives SpoolFile directly, to hold a pending
 * cancel at the moment of saving.
 */
#include "support/EndMarks.h"
#include "support/TempDatabase.h"

#include "db/Cancellation.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "TestPrompts.h"
#include "transfer/DataFile.h"
#include "transfer/Runs.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sstream>

using namespace dravel;

namespace {

class Status : public StatusText
{
public:
    // Keeps the texts in the order they come, so that a test can compare the whole sequence.
    void setProgressText(const std::string &text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// The members depend on each other in declaration order: the transaction uses the database's
// connection and the query uses the transaction, so they must be destroyed in the reverse order.
class ExportRun : public testing::Test
{
protected:
    ExportRun()
        : database({"CREATE TABLE M1 (K INTEGER NOT NULL PRIMARY KEY)",
                    "CREATE TABLE S1 (K INTEGER)", "CREATE TABLE S2 (K INTEGER)",
                    "CREATE TABLE M2 (K INTEGER NOT NULL PRIMARY KEY)",
                    "CREATE TABLE M3 (K INTEGER NOT NULL PRIMARY KEY)", "INSERT INTO M1 VALUES (1)",
                    "INSERT INTO M1 VALUES (2)", "INSERT INTO S1 VALUES (1)",
                    "INSERT INTO S2 VALUES (2)", "INSERT INTO S2 VALUES (3)",
                    "INSERT INTO M2 VALUES (5)", "INSERT INTO M3 VALUES (9)"},
                   false, "WIN1252"), // a Windows-1252 file: no byte-order mark
          transaction(database.connection()), query(transaction)
    {
        exporter.StatusBar = &status;
        // Both vectors grow in the same call, so kinds[i] belongs to incidents[i].
        exporter.Incident = [this](const std::string &m, const TExpFilter *, IncidentKind kind) {
            incidents.push_back(m);
            kinds.push_back(kind);
        };
        // The answer to the question for a target file; a test resets it to play a user who
        // cancels.
        files.file = database.dir().file("out.vmd").string();
        auto &tpl = *exporter.Template;
        tpl.Database->Query = &query;
        // Template order is M1 with S1 and S2, then M2, then M3, and every master starts out
        // selected. The expected texts below rely on this order.
        for (auto [name, slaves] : {std::pair<const char *, std::vector<const char *>>{"M1", {"S1", "S2"}},
                                    {"M2", {}}, {"M3", {}}}) {
            auto master = std::make_unique<TExpMasterTable>();
            master->TableName = name;
            master->Query = &query;
            master->Selected = true;
            addKey(*master);
            for (const char *s : slaves) {
                auto slave = std::make_unique<TExpSlaveTable>();
                slave->TableName = s;
                slave->Query = &query;
                // A plain pointer to the owner. It stays valid when the master is moved into the
                // template below, because only the unique_ptr moves and not the table it holds.
                slave->Master = master.get();
                addKey(*slave);
                master->SlaveTables.push_back(std::move(slave));
            }
            tpl.MasterTables.push_back(std::move(master));
        }
    }

    static void addKey(TExpTable &table)
    {
        auto f = std::make_unique<TTableField>();
        f->Name = "K";
        f->PrimaryKey = true;
        table.Fields.push_back(std::move(f));
    }

    // Reads in binary so that the \r\n of each statement can be compared, and drops the end marks
    // so that the expected texts hold statements alone.
    std::string written()
    {
        std::ifstream in(*files.file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return test::withoutEndMarks(s.str());
    }

    test::TempDatabase database;
    db::Transaction transaction;
    db::Query query;
    TTableExporter exporter;
    Status status;
    test::TestPrompts files;
    std::vector<std::string> incidents;
    std::vector<IncidentKind> kinds;
};

} // namespace

TEST_F(ExportRun, WritesMastersThenTheirSlavesInTemplateOrder)
{
    auto &masters = exporter.Template->MasterTables;
    masters[1]->Selected = false; // neither built nor exported nor counted
    // The alias shows in the status text, while the statements still name the table M1.
    masters[0]->Alias = "Primero";
    EXPECT_EQ(RunExport(exporter, files), ExportOutcome::Written);
    // M1 gives 1 and 2, then S1 gives 1 and S2 gives 2 and 3, all before M3. The 5 of M2 is
    // absent. Integer keys are written as quoted texts.
    EXPECT_EQ(written(), "INSERT INTO M1(K) VALUES ('1');\r\nINSERT INTO M1(K) VALUES ('2');\r\n"
                         "INSERT INTO S1(K) VALUES ('1');\r\nINSERT INTO S2(K) VALUES ('2');\r\n"
                         "INSERT INTO S2(K) VALUES ('3');\r\nINSERT INTO M3(K) VALUES ('9');\r\n");
    EXPECT_TRUE(masters[1]->SelectSQL.empty());
    // The total is 2 because it counts selected masters only; the slaves of M1 get no text of
    // their own.
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Traspasando Primero (1 de 2)",
                                                      "Traspasando M3 (2 de 2)"}));
    // An assertion that stops the test, since the lines after it index the vector.
    ASSERT_EQ(incidents.size(), 3u);
    EXPECT_EQ(incidents[0], "Comienzo del proceso de exportaci\xF3n");
    EXPECT_EQ(incidents[1], "Fichero resultante " + *files.file);
    EXPECT_EQ(incidents[2], "Fin del proceso de exportaci\xF3n");
    EXPECT_EQ(kinds, (std::vector<IncidentKind>{IncidentKind::Information, IncidentKind::ResultFile,
                                                IncidentKind::Information}));
}

TEST_F(ExportRun, SharesTheMastersFilterWithItsSlaves)
{
    auto &m1 = *exporter.Template->MasterTables[0];
    // The range 2 to 3 is set on M1 alone. It leaves row 2 of M1, nothing of S1 (which holds 1)
    // and both rows of S2. Row 3 of S2 has no master row, so the range is applied to the slave's
    // own column.
    auto f = std::make_unique<TFilterField>();
    f->Field->Name = "K";
    f->Min = Value::integer(2);
    f->Max = Value::integer(3);
    m1.Filter->FilterFields.push_back(std::move(f));
    exporter.Template->MasterTables[1]->Selected = false;
    exporter.Template->MasterTables[2]->Selected = false;
    RunExport(exporter, files);
    EXPECT_EQ(written(), "INSERT INTO M1(K) VALUES ('2');\r\nINSERT INTO S2(K) VALUES ('2');\r\n"
                         "INSERT INTO S2(K) VALUES ('3');\r\n");
}

TEST_F(ExportRun, FailingSlaveIsReportedAndTheNextMasterGoesOn)
{
    auto &m1 = *exporter.Template->MasterTables[0];
    m1.Alias = "Primero";
    // S1 has no such column, so its export fails after the rows of M1 are out. S2, the next slave
    // of the same master, is then left out too, but M3 is still written.
    m1.SlaveTables[0]->Fields[0]->Name = "NO_EXISTE";
    exporter.Template->MasterTables[1]->Selected = false;
    RunExport(exporter, files);
    EXPECT_EQ(written(), "INSERT INTO M1(K) VALUES ('1');\r\nINSERT INTO M1(K) VALUES ('2');\r\n"
                         "INSERT INTO M3(K) VALUES ('9');\r\n");
    // One more than in a run without problems. The problem comes right after the start and names
    // the master by its alias, although the slave failed.
    ASSERT_EQ(incidents.size(), 4u);
    EXPECT_TRUE(incidents[1].starts_with("Problema exportando Primero: ")) << incidents[1];
}

TEST_F(ExportRun, EmptyResultAndCancelledChoiceWriteNoFile)
{
    database.exec(
        {"DELETE FROM M1", "DELETE FROM S1", "DELETE FROM S2", "DELETE FROM M2", "DELETE FROM M3"});
    EXPECT_EQ(RunExport(exporter, files), ExportOutcome::NoResults);
    EXPECT_TRUE(files.noResults);
    EXPECT_FALSE(std::filesystem::exists(*files.file));

    // One row is enough to take the run past the check for no results, so that the missing choice
    // of a file decides the outcome.
    database.exec("INSERT INTO M2 VALUES (1)");
    incidents.clear();
    files.file.reset();
    EXPECT_EQ(RunExport(exporter, files), ExportOutcome::Cancelled);
    EXPECT_EQ(incidents, (std::vector<std::string>{"Comienzo del proceso de exportaci\xF3n",
                                                   "Proceso cancelado",
                                                   "Fin del proceso de exportaci\xF3n"}));
    EXPECT_TRUE(std::filesystem::is_empty(database.dir().path()) ||
                !std::filesystem::exists(database.dir().file("out.vmd")));
}

TEST_F(ExportRun, CancelledRunLeavesTheTargetAsItWas)
{
    std::ofstream(*files.file, std::ios::binary) << "good file";
    int rows = 0;
    CancelToken cancel;
    // Held by pointer so that the scope can end before the second run below, while the token
    // itself lives on.
    auto scope = std::make_unique<CancelScope>(cancel);
    // The third call asks for the cancel while the run is under way. The hook refers to local
    // variables, so it must be cleared before they go.
    setProcessMessages([&] {
        if (++rows == 3)
            cancel.request();
    });
    ExportOutcome outcome = RunExport(exporter, files);
    setProcessMessages({});
    scope.reset();
    EXPECT_EQ(outcome, ExportOutcome::Interrupted);
    EXPECT_EQ(written(), "good file");
    EXPECT_EQ(incidents,
              (std::vector<std::string>{"Comienzo del proceso de exportaci\xF3n",
                                        "Proceso cancelado", "Fin del proceso de exportaci\xF3n"}));
    // A third entry would be a partial file that the cancelled run left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(database.dir().path()),
                            std::filesystem::directory_iterator()),
              2); // the database and the target

    // The next run, with a token of its own, starts afresh.
    incidents.clear();
    EXPECT_EQ(RunExport(exporter, files), ExportOutcome::Written);
}

// A target chosen in a window may be a file the run reads: the database
// (by its name, a link or a second name) or the template. Nothing is
// written over it.
TEST_F(ExportRun, TargetThatIsTheDatabaseOrTheTemplateIsRefused)
{
    std::string tpl = database.dir().file("t.vmt").string();
    std::ofstream(tpl, std::ios::binary) << "template";
    exporter.Template->FileName = tpl;
    std::string link = database.dir().file("link").string();
    std::filesystem::create_symlink(database.name(), link);
    // The same database by name and through a link, then the template's file. The size is taken
    // through the link, so it is the database's in the first two rounds.
    for (const std::string &target : {database.name(), link, tpl}) {
        files.file = target;
        const auto size = std::filesystem::file_size(target);
        try {
            RunExport(exporter, files);
            // Reached only when the run returns instead of throwing.
            ADD_FAILURE() << target;
        } catch (const Error &e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("El fichero de salida no puede ser"))
                << e.what();
        }
        EXPECT_EQ(std::filesystem::file_size(target), size) << target;
    }
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM M1"), std::vector<std::string>{"2"});
}

// A cancel that comes while the data file is written (the last moment
// before the rename) keeps the old file; the error log of a committed
// import is written whatever comes.
TEST(SpoolFile, CancelBeforeTheRenameKeepsTheOldFile)
{
    test::TempDir dir;
    const std::string path = dir.file("out.vmd").string();
    std::ofstream(path, std::ios::binary) << "good file";
    SpoolFile spool;
    spool.add("INSERT INTO T(A) VALUES ('1');");
    auto cancel = std::make_unique<CancelToken>();
    auto scope = std::make_unique<CancelScope>(*cancel);
    cancel->request();
    // With true as second argument the save heeds the pending cancel. It throws, and the directory
    // still holds one file, the old one.
    EXPECT_THROW(spool.saveAs(path, true), Interrupted);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "good file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The cancel is still pending, but without that argument the save goes through. The spool has
    // kept its statement after the interrupted attempt, and the file gets the line break that
    // add() was not given.
    spool.saveAs(path);
    scope.reset();
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}),
              "INSERT INTO T(A) VALUES ('1');\r\n");
}
