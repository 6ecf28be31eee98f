#pragma once

#include "EndMark.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace dravel {

// One statement of a data file: its text (line breaks inside quoted values
// kept exactly as they stand in the file) and the zero-based numbers of its
// first and last lines.
struct FileStatement
{
    int64_t index = 0;
    int64_t lastIndex = 0;
    std::string text;
    // A quoted value was still open when the file ended: the statement holds
    // every line from its first to the end of the file.
    bool unclosed = false;

    int64_t lineCount() const { return lastIndex - index + 1; }
};

// Reads the statements of a data file one at a time. The file is Windows-1252
// unless it begins with a UTF-8 or UTF-16 byte-order mark; lines end with
// CR LF, LF or CR. A statement ends at the end of a line where its number of
// single quotes is even; one still open at the end of the file is returned
// as it stands, marked unclosed. Reading is linear in the file's size, however
// long its lines.
class DataFileReader
{
public:
    // Throws dravel::Error when the file cannot be opened.
    explicit DataFileReader(const std::string &path);
    ~DataFileReader();
    DataFileReader(const DataFileReader &) = delete;
    DataFileReader &operator=(const DataFileReader &) = delete;

    bool next(FileStatement &statement);

    // Whether the file began with a UTF-8 or UTF-16 byte-order mark (a
    // UTF-16 file is read as UTF-8). Its lines are converted to Windows-1252
    // unless keepUtf8() is called before the first one is read: an import
    // over a NONE connection takes the UTF-8 itself, so that no character is
    // lost.
    bool isUtf8() const { return m_utf8; }
    void keepUtf8() { m_keepUtf8 = true; }

    // The number of statements in the file (a pass of its own).
    static int64_t countStatements(const std::string &path);

    // Whether the file is as it was written (see EndMark.h), once next()
    // has returned false. The marks never reach a statement's text.
    const Wholeness &wholeness();
    struct Scan
    {
        int64_t statements = 0;
        Wholeness wholeness;
    };
    // A pass of its own over the whole file: its statements and wholeness.
    static Scan scan(const std::string &path);

private:
    bool nextLine(std::string &line, std::string &lineBreak);
    bool fill();

    std::FILE *m_file = nullptr;
    std::string m_path;
    std::string m_buffer; // decoded bytes not yet taken
    size_t m_pos = 0;     // start of the line being read
    size_t m_scan = 0;    // where the search for its end goes on
    bool m_eof = false;
    bool m_utf8 = false;
    bool m_keepUtf8 = false;
    int64_t m_lineNumber = 0;
    WholenessCheck m_check;
    std::optional<Wholeness> m_wholeness;
};

// The data file an import reads, taken from its source once. A regular file
// is read where it is; anything else (a pipe, /dev/stdin, a terminal) gives
// its bytes only once, so they are first copied to an unnamed temporary
// file, which every later pass reads instead.
class DataFileSource
{
public:
    // Throws dravel::Error when `path` cannot be opened or read, or is a
    // folder; dravel::Interrupted when a cancel comes while it is copied.
    explicit DataFileSource(const std::string &path);
    ~DataFileSource();
    DataFileSource(const DataFileSource &) = delete;
    DataFileSource &operator=(const DataFileSource &) = delete;

    // The file to read, as often as needed.
    const std::string &path() const { return m_path; }
    bool spooled() const { return m_spool != nullptr; }

private:
    std::string m_path;
    std::FILE *m_spool = nullptr;
};

} // namespace dravel
