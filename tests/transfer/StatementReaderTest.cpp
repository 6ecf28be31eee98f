/*
 * Checks how the bytes of a data file are cut into statements, and how marked BLOB literals inside
 * a statement become named parameters. The reader tests go through readAll, which puts the bytes
 * in a temporary file, reads until next returns false and holds the number of statements against a
 * separate counting pass.
 */
#include "support/TempDatabase.h"

#include "transfer/BlobParameters.h"
#include "transfer/DataFileReader.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace dravel;

namespace {

std::vector<FileStatement> readAll(const std::string &bytes)
{
    test::TempDir dir;
    std::string path = dir.file("data.vmd").string();
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    DataFileReader reader(path);
    std::vector<FileStatement> statements;
    FileStatement s;
    while (reader.next(s))
        statements.push_back(s);
    EXPECT_EQ(DataFileReader::countStatements(path), static_cast<int64_t>(statements.size()));
    return statements;
}

} // namespace

TEST(DataFileReader, GroupsLinesByQuoteParityKeepingLineBreaks)
{
    auto s = readAll("A('x');\r\nB('line 1\r\nline 2\nline 3\rend');\r\nC('it''s');\r\nD;");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].index, 0);
    EXPECT_EQ(s[1].index, 1);
    EXPECT_EQ(s[1].text, "B('line 1\r\nline 2\nline 3\rend');");
    EXPECT_EQ(s[2].index, 5);
    EXPECT_EQ(s[2].text, "C('it''s');");
    EXPECT_EQ(s[3].index, 6);
    EXPECT_EQ(s[3].text, "D;");
}

TEST(DataFileReader, EdgeFiles)
{
    EXPECT_TRUE(readAll("").empty());
    // A single line break makes one empty statement, whereas an empty file has none.
    auto onlyEmpty = readAll("\r\n");
    ASSERT_EQ(onlyEmpty.size(), 1u);
    EXPECT_EQ(onlyEmpty[0].text, "");
    auto open = readAll("A('never closed;\r\nB;\r\n");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].text, "A('never closed;\r\nB;");
    // Byte-order marks: the text arrives as Windows-1252.
    EXPECT_EQ(readAll("\xEF\xBB\xBFX('\xC3\xA9');\r\n")[0].text, "X('\xE9');");
    // UTF-16 text, low byte first. The length of 14 is given because the zero bytes would
    // otherwise end the string early.
    EXPECT_EQ(readAll(std::string("\xFF\xFEX\0(\0'\0\xE9\0'\0)\0", 14))[0].text, "X('\xE9')");
}

TEST(DataFileReader, CountsWhatItReadsWhateverTheLineBreaks)
{
    // readAll checks the counting pass against the statements read.
    const char *files[] = {"\r",        "\n\r",        "\r\r\n\n",   "A\rB\nC\r\nD",
                           "A('\r",    "A('\r\n')\r", "'\n'\n'",   "A('x\r\n\r\ny');\r\n\r\n",
                           "\xEF\xBB\xBF", "\xEF\xBB\xBF" "A;\rB;"};
    for (const char *file : files)
        readAll(file);
}

TEST(BlobParameters, TurnsMarkedLiteralsIntoParameters)
{
    struct Case
    {
        const char *statement;
        const char *sql;
        std::vector<std::string> blobs;
    };
    // Parameters are numbered from 1 in the order of their literals, and the closing semicolon
    // stays. The marker is left alone inside quotes, before something other than a literal, and
    // before a literal that never closes.
    const Case cases[] = {
        {"INSERT INTO C(A,N) VALUES ('1',::BLOB::'It''s VIP');",
         "INSERT INTO C(A,N) VALUES ('1',:BLOB1);", {"It's VIP"}},
        {"X(::BLOB::'a',NULL,::BLOB::'')", "X(:BLOB1,NULL,:BLOB2)", {"a", ""}},
        {"X('::BLOB::''no''',::BLOB::'si')", "X('::BLOB::''no''',:BLOB1)", {"si"}},
        {"X(::BLOB::NULL)", "X(::BLOB::NULL)", {}},
        {"X(::BLOB::'open", "X(::BLOB::'open", {}},
    };
    for (const Case &c : cases) {
        auto bound = bindBlobLiterals(c.statement);
        EXPECT_EQ(bound.sql, c.sql) << c.statement;
        EXPECT_EQ(bound.blobs, c.blobs) << c.statement;
    }
}

TEST(DataFileReader, MarksTheLinesOfEachStatementAndAnUnclosedQuote)
{
    auto s = readAll("A('1\r\n2\r\n3');\r\nB;\r\nC('open;\r\nD;\r\nE;\r\n");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].lastIndex, 2);
    EXPECT_FALSE(s[0].unclosed);
    EXPECT_EQ(s[1].index, 3);
    EXPECT_EQ(s[1].lastIndex, 3);
    EXPECT_EQ(s[2].index, 4);
    EXPECT_EQ(s[2].lastIndex, 6);
    EXPECT_EQ(s[2].lineCount(), 3);
    EXPECT_TRUE(s[2].unclosed);
}

TEST(DataFileReader, LinesLongerThanItsBufferReadWhole)
{
    // A CR LF inside a value at and around the places where one read of the
    // file ends and the next begins.
    for (size_t at = 65530; at < 65545; ++at) {
        // The three characters before the value put the CR exactly at offset at and the LF right
        // after it. The offsets run from 65530 to 65544, on both sides of 65536.
        std::string value(at - 3, 'x');
        auto s = readAll("A('" + value + "\r\n');\r\nB;\r\n");
        ASSERT_EQ(s.size(), 2u) << at;
        EXPECT_EQ(s[0].text, "A('" + value + "\r\n');") << at;
        EXPECT_EQ(s[0].lastIndex, 1) << at;
        EXPECT_EQ(s[1].text, "B;") << at;
    }
    // Just over three million characters in one line, twice; the second line has no break after
    // it.
    std::string line = "A('" + std::string(3 << 20, 'x') + "');";
    auto s = readAll(line + "\r\n" + line);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].text, line);
}
