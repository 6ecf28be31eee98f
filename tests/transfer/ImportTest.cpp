#include "support/TempDatabase.h"

#include "db/Error.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "TestPrompts.h"
#include "transfer/Runs.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace dravel;

namespace {

struct Incident
{
    std::string message;
    int kind;
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Import : public testing::Test
{
protected:
    Import()
        : database({"CREATE TABLE C (A INTEGER NOT NULL PRIMARY KEY, N VARCHAR(40), "
                    "T BLOB SUB_TYPE TEXT, U BLOB SUB_TYPE TEXT)"}),
          transaction(database.connection()), statement(transaction)
    {
        exporter.SQL = &statement;
        exporter.Incident = [this](const std::string &m, const TExpFilter *, int kind) {
            incidents.push_back({m, kind});
        };
        errorLog = database.dir().file("error.log").string();
    }

    ImportOutcome run(const std::string &content)
    {
        std::string path = database.dir().file("data.vmd").string();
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
    std::ofstream(errorLog) << "old content";
    run("INSERT INTO C(A) VALUES ('1');\r\nINSERT INTO C(A) VALUES ('x');\r\n"
        "INSERT INTO C(A) VALUES ('3');\r\n");
    auto m = messages();
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0], "Comienzo del proceso de importaci\xF3n");
    EXPECT_TRUE(m[1].starts_with("Cargado fichero /"));
    EXPECT_EQ(m[2], "Transacci\xF3n iniciada");
    EXPECT_TRUE(m[3].starts_with("Error en l\xEDnea (1): ")) << m[3];
    EXPECT_EQ(incidents[3].kind, 1);
    EXPECT_EQ(m[4], "Transacci\xF3n finalizada");
    EXPECT_EQ(m[5], "Fin del proceso de importaci\xF3n");
    EXPECT_EQ(database.column("SELECT A FROM C ORDER BY A"), (std::vector<std::string>{"1", "3"}));
    std::string log = slurp(errorLog);
    EXPECT_TRUE(log.starts_with("Error en l\xEDnea (1): ")) << log;
    EXPECT_TRUE(log.ends_with("::\r\nINSERT INTO C(A) VALUES ('x');\r\n")) << log;
    EXPECT_EQ(result.failed, 1);
    EXPECT_TRUE(result.committed);

    // A clean run rewrites the log empty.
    incidents.clear();
    run("INSERT INTO C(A) VALUES ('4');\r\n");
    EXPECT_EQ(slurp(errorLog), "");
}

TEST_F(Import, BlobsLineBreaksAndMarkersInsideText)
{
    run("INSERT INTO C(A,T,U) VALUES ('1',::BLOB::'It''s','two\r\nlines');\r\n"
        "INSERT INTO C(A,N,T) VALUES ('2','::BLOB::''no''',::BLOB::'a\nb');\r\n"
        "INSERT INTO C(A,T,U) VALUES ('3',::BLOB::'x',::BLOB::'y');\r\n");
    EXPECT_EQ(result.failed, 0) << (incidents.size() > 3 ? incidents[3].message : "");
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
    ASSERT_EQ(incidents.size(), 8u) << testing::PrintToString(messages());
    EXPECT_EQ(incidents[3].message,
              "La sentencia de la l\xEDnea (1) no ha modificado ninguna fila");
    EXPECT_EQ(incidents[3].kind, 1);
    EXPECT_EQ(incidents[4].message,
              "La sentencia de la l\xEDnea (2) no ha modificado ninguna fila");
    EXPECT_TRUE(incidents[5].message.starts_with("Error en l\xEDnea (3): "))
        << incidents[5].message;
    EXPECT_EQ(result.unchanged, 2);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(database.column("SELECT N FROM C"), std::vector<std::string>{"b"});
    // The log holds each statement exactly as the file does.
    std::string log = slurp(errorLog);
    EXPECT_TRUE(log.starts_with("Aviso en l\xEDnea (1)::\r\nUPDATE C SET N='c' WHERE A='2';\r\n"
                                "Aviso en l\xEDnea (2)::\r\nUPDATE C SET N = 'd' WHERE A = 3;\r\n"
                                "Error en l\xEDnea (3): "))
        << log;
    EXPECT_TRUE(log.ends_with("::\r\nINSERT INTO C(A,T) VALUES ('1',::BLOB::'x''\r\ny');\r\n"))
        << log;
}

TEST_F(Import, IndexesCountFileLines)
{
    run("INSERT INTO C(A,N) VALUES ('1','a\r\nb');\r\nBAD;\r\n");
    ASSERT_GE(incidents.size(), 4u);
    EXPECT_TRUE(incidents[3].message.starts_with("Error en l\xEDnea (2): ")) << incidents[3].message;
}

TEST_F(Import, EmptyFilesAndCancellation)
{
    EXPECT_EQ(run(""), ImportOutcome::EmptyFile);
    EXPECT_EQ(messages()[2], "El fichero est\xE1 vac\xEDo");
    EXPECT_FALSE(transaction.isActive());

    incidents.clear();
    run("\r\n");
    ASSERT_GE(incidents.size(), 4u);
    EXPECT_TRUE(incidents[3].message.starts_with("Error en l\xEDnea (0): "));

    incidents.clear();
    files.file.reset();
    RunImport(exporter, files, errorLog);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Comienzo del proceso de importaci\xF3n",
                                                    "Proceso cancelado",
                                                    "Fin del proceso de importaci\xF3n"}));

    incidents.clear();
    files.file = database.dir().file("missing.vmd").string();
    EXPECT_THROW(RunImport(exporter, files, errorLog), Error);
    EXPECT_EQ(messages().back(), "Fin del proceso de importaci\xF3n");
}
