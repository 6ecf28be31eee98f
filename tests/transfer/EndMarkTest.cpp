/*
 * Checks the marks that the export appends to statements in a data file, and the verdict the
 * reader draws from them on whether the file is whole. Most tests take bytes from a real export,
 * pass them on intact or damaged, and compare the statements and state that come back. The last
 * one skips the reader and hands marked lines straight to the server.
 */
#include "support/TempDatabase.h"

#include "db/Statement.h"
#include "db/Transaction.h"
#include "transfer/DataFile.h"
#include "transfer/DataFileReader.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace dravel;

namespace {

using State = Wholeness::State;

struct Reading
{
    std::vector<std::string> texts;
    Wholeness wholeness;
};

class EndMarks : public testing::Test
{
protected:
    // The bytes the export writes for `statements`.
    std::string written(const std::vector<std::string> &statements, bool utf8 = false)
    {
        SpoolFile spool;
        spool.setUtf8(utf8);
        for (const std::string &statement : statements)
            spool.add(statement);
        std::string path = dir.file("written.vmd").string();
        spool.saveAsDataFile(path);
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Reads the bytes twice, statement by statement and with scan, and requires the same count and
    // state from both, so each test covers the two ways.
    Reading read(const std::string &bytes)
    {
        std::string path = dir.file("read.vmd").string();
        // The temporary stream closes here, before the reader opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        DataFileReader reader(path);
        Reading reading;
        FileStatement statement;
        while (reader.next(statement))
            reading.texts.push_back(statement.text);
        // Asked for only after next has returned false, when the reader has gone through the whole
        // file.
        reading.wholeness = reader.wholeness();
        DataFileReader::Scan scan = DataFileReader::scan(path);
        EXPECT_EQ(scan.statements, static_cast<int64_t>(reading.texts.size()));
        EXPECT_EQ(scan.wholeness.state, reading.wholeness.state);
        return reading;
    }

    test::TempDir dir;
};

// The first value holds a line break, so a reader that split at line ends would return it in
// pieces.
const std::vector<std::string> statements = {
    "INSERT INTO T(A,B) VALUES ('1','two\r\nlines');",
    // A value that looks like a mark is a value.
    "INSERT INTO T(A,B) VALUES ('2','x; -- dravel-fin 1: 3 sentencias, sha256 00');",
    "INSERT INTO T(A,B) VALUES ('3',NULL);",
};

} // namespace

TEST_F(EndMarks, StatementsComeBackAsTheyWereWhateverTheirNumber)
{
    // With n = 1 the first statement is also the last; 2 and 3 add a separate end and a middle.
    for (bool utf8 : {false, true})
        for (size_t n : {1u, 2u, 3u}) {
            std::vector<std::string> some(statements.begin(), statements.begin() + n);
            Reading reading = read(written(some, utf8));
            EXPECT_EQ(reading.texts, some) << n << " " << utf8;
            EXPECT_EQ(reading.wholeness.state, State::Whole) << reading.wholeness.problem;
        }
}

TEST_F(EndMarks, CutChangedOrLengthenedFilesAreNotWhole)
{
    const std::string whole = written(statements);
    const size_t lastLine = whole.rfind("INSERT");
    std::string changed = whole;
    // The length stays the same, so neither size nor statement count gives the change away.
    changed[changed.find("'3'") + 1] = '4';
    std::string headless = whole;
    const size_t firstMark = headless.find(" -- dravel-marca");
    // The erase stops before the CR LF, so the statement keeps its line and only the mark is gone.
    headless.erase(firstMark, headless.find("\r\n", firstMark) - firstMark);
    // Cut means the reader met no end mark, Changed that the marks and the content disagree. In
    // the open quote case the unclosed value swallows the end mark, so it counts as Cut.
    struct Case
    {
        const char *what;
        std::string bytes;
        State state;
    } cases[] = {
        {"cut at a statement boundary", whole.substr(0, lastLine), State::Cut},
        {"cut inside the last mark", whole.substr(0, whole.size() - 40), State::Changed},
        {"cut inside the last mark's first word",
         whole.substr(0, whole.rfind(" -- dravel-fin") + 5), State::Changed},
        {"a byte changed", changed, State::Changed},
        {"a statement after the end", whole + "INSERT INTO T(A) VALUES ('9');\r\n", State::Changed},
        {"a blank line after the end", whole + "\r\n", State::Changed},
        {"the first mark taken off", headless, State::Changed},
        {"no marks at all", "INSERT INTO T(A) VALUES ('1');\r\nINSERT INTO T(A) VALUES ('2');\r\n",
         State::Unmarked},
        {"an open quote to the end",
         "INSERT INTO T(A) VALUES ('1'); -- dravel-marca 1: 2 sentencias\r\n"
         "INSERT INTO T(A) VALUES ('2); -- dravel-fin 1: 2 sentencias\r\n",
         State::Cut},
    };
    for (const Case &c : cases) {
        Reading reading = read(c.bytes);
        EXPECT_EQ(reading.wholeness.state, c.state) << c.what << ": " << reading.wholeness.problem;
        if (c.state != State::Unmarked) {
            EXPECT_FALSE(reading.wholeness.problem.empty()) << c.what;
        }
    }
}

// A reader that knows nothing of the marks (an older import) runs each line
// as it stands: the server takes the mark for a comment.
TEST_F(EndMarks, LinesWithMarksRunAsTheyStand)
{
    test::TempDatabase database({"CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(20))"});
    // The values hold no line breaks, since getline would split such a statement in two.
    std::istringstream lines(
        written({"INSERT INTO T(A,B) VALUES ('1','a');", "INSERT INTO T(A,B) VALUES ('2','b');"}));
    db::Transaction transaction(database.connection());
    db::Statement statement(transaction);
    for (std::string line; std::getline(lines, line);) {
        // getline removes only the LF. Each line has at least its CR, which pop_back needs, being
        // undefined on an empty string.
        line.pop_back(); // CR
        EXPECT_NE(line.find("; -- dravel-"), std::string::npos) << line;
        statement.setSql(line);
        statement.execute();
    }
    transaction.commit();
    EXPECT_EQ(database.column("SELECT B FROM T ORDER BY A"), (std::vector<std::string>{"a", "b"}));
}
