// Database files as this machine's embedded engine opens them: names beyond
// ASCII, whatever the environment's locale; files of another Firebird's
// on-disk structure; a client library without its engine.

#include "support/Process.h"
#include "support/TempDatabase.h"

#include "db/Connection.h"
#include "db/Error.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

using namespace dravel;
namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string &text)
{
    return "'" + text + "'";
}

test::ProcessRun runDravel(const std::string &environment, const std::string &args)
{
    return test::runProcess("env " + environment + " " + DRAVEL_BINARY + " " + args);
}

// A message of one line: the text and its newline, nothing else.
bool isOneLine(const std::string &output)
{
    return !output.empty() && output.find('\n') == output.size() - 1;
}

// The process's character type for the scope: the embedded engine opens a
// file by its name in that character type.
class CharacterType
{
public:
    explicit CharacterType(const char *locale) : m_saved(std::setlocale(LC_CTYPE, nullptr))
    {
        if (!std::setlocale(LC_CTYPE, locale))
            throw std::runtime_error(std::string("no locale ") + locale);
    }
    ~CharacterType() { std::setlocale(LC_CTYPE, m_saved.c_str()); }
    CharacterType(const CharacterType &) = delete;
    CharacterType &operator=(const CharacterType &) = delete;

private:
    std::string m_saved;
};

void createDatabase(const std::string &path, const std::vector<std::string> &statements)
{
    CharacterType utf8("C.UTF-8");
    db::Connection::createDatabase(path, "SYSDBA", "", "UTF8");
    db::Connection connection;
    connection.setDatabaseName(path);
    test::execute(connection, statements);
}

// The major on-disk structure number in a database file's header page, and a
// way to make the file claim another.
unsigned odsOf(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[20] = {};
    file.read(reinterpret_cast<char *>(header), sizeof header);
    return (header[18] | header[19] << 8) & 0x7FFF;
}

void claimOds(const std::string &path, unsigned ods)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(18);
    const unsigned word = ods | 0x8000;
    file.put(static_cast<char>(word & 0xFF));
    file.put(static_cast<char>(word >> 8));
}

} // namespace

// Every verb opens a database in a folder named "año", under a UTF-8 locale,
// the C locale and none at all: the command works in UTF-8 whatever the
// environment says.
TEST(DatabaseFile, ANameBeyondAsciiOpensWithEveryVerbInAnyLocale)
{
    test::TempDir dir;
    const fs::path folder = dir.path() / "a\xC3\xB1o";
    fs::create_directory(folder);
    const std::string source = (folder / "s.fdb").string();
    const std::string copy = (folder / "copia.fdb").string();
    const std::vector<std::string> schema = {
        "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20))"};
    createDatabase(source, {schema[0], "INSERT INTO CLIENTES VALUES (1, 'Mu\xF1oz')"});

    const std::string tpl = quoted((folder / "t.vmt").string());
    const std::string data = quoted((folder / "d.vmd").string());
    const std::string errorLog = quoted((folder / "error.log").string());
    const std::pair<const char *, const char *> environments[] = {
        {"a UTF-8 locale", "-u LANG -u LC_CTYPE LC_ALL=C.UTF-8"},
        {"the C locale", "-u LANG -u LC_CTYPE LC_ALL=C"},
        {"no locale", "-u LANG -u LC_CTYPE -u LC_ALL"},
    };
    for (const auto &[which, environment] : environments) {
        fs::remove(copy);
        createDatabase(copy, schema);
        const std::pair<const char *, std::string> verbs[] = {
            {"tables", "tables --database " + quoted(source)},
            {"fields", "fields --database " + quoted(source) + " CLIENTES"},
            {"template", "template --database " + quoted(source) + " --output " + tpl},
            {"export",
             "export --database " + quoted(source) + " --template " + tpl + " --output " + data},
            {"import",
             "import --database " + quoted(copy) + " --error-log " + errorLog + " " + data},
            {"verify", "verify --database " + quoted(source) + " --database " + quoted(copy) +
                           " --template " + tpl},
        };
        for (const auto &[verb, args] : verbs) {
            const test::ProcessRun run = runDravel(environment, args);
            EXPECT_EQ(run.status, 0) << which << ", " << verb << ": " << run.output;
        }
    }
}

// A process whose character type is not UTF-8 (a host program's, say) is told
// what to do rather than given the engine's "Cannot transliterate character".
TEST(DatabaseFile, ANameBeyondAsciiUnderANonUtf8CharacterTypeSaysWhatToDo)
{
    test::TempDir dir;
    const fs::path folder = dir.path() / "a\xC3\xB1o";
    fs::create_directory(folder);
    const std::string path = (folder / "s.fdb").string();
    createDatabase(path, {"CREATE TABLE T (N INTEGER)"});

    CharacterType ascii("C");
    db::Connection connection;
    connection.setDatabaseName(path);
    try {
        connection.open();
        FAIL() << "opened under the C locale";
    } catch (const Error &e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("a\xF1o/s.fdb"), std::string::npos) << message;
        EXPECT_NE(message.find("LANG=C.UTF-8"), std::string::npos) << message;
    }
}

// A file of another on-disk structure than the engine's is refused with the
// Firebird it belongs to and what to do: an older one is converted with gbak
// or opened through a server of its version.
TEST(DatabaseFile, AFileOfAnotherOnDiskStructureNamesTheRemedy)
{
    struct Case
    {
        const char *which;
        int offset; // from the engine's own structure
        const char *remedy;
    } cases[] = {
        {"an older file", -1, "gbak -b"},
        {"a newer file", +1, "posterior al motor de este equipo"},
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("s.fdb").string();
        createDatabase(path, {"CREATE TABLE T (N INTEGER)"});
        const unsigned own = odsOf(path);
        ASSERT_GE(own, 12u);
        claimOds(path, own + c.offset);
        const test::ProcessRun run = runDravel("", "tables --database " + quoted(path));
        EXPECT_EQ(run.status, 2) << c.which;
        EXPECT_TRUE(isOneLine(run.output)) << c.which << ": " << run.output;
        EXPECT_NE(run.output.find("(ODS " + std::to_string(own + c.offset) + ")"),
                  std::string::npos)
            << c.which << ": " << run.output;
        EXPECT_NE(run.output.find(c.remedy), std::string::npos) << c.which << ": " << run.output;
    }
}

// A client library that finds no embedded engine tries a server on localhost
// and says the network request failed; the command says which package holds
// the engine instead.
TEST(DatabaseFile, AClientWithoutItsEngineNamesThePackage)
{
    test::TempDatabase database({"CREATE TABLE T (N INTEGER)"});
    database.connection().close();
    test::TempDir emptyRoot;
    const test::ProcessRun run = runDravel("FIREBIRD=" + quoted(emptyRoot.path().string()),
                                           "tables --database " + quoted(database.name()));
    // Firebird 3.0's client finds its plugins where it was built to, whatever FIREBIRD says.
    if (run.status == 0)
        GTEST_SKIP() << "this client library finds its engine outside FIREBIRD's folder";
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(isOneLine(run.output)) << run.output;
    EXPECT_NE(run.output.find("no tiene motor embebido"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-server-core"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("FIREBIRD=" + emptyRoot.path().string()), std::string::npos)
        << run.output;
}
