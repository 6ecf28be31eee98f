#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace dravel {

// One statement of a data file: its text (line breaks inside quoted values
// kept exactly as they stand in the file) and the zero-based number of its
// first line.
struct FileStatement
{
    int64_t index = 0;
    std::string text;
};

// Reads the statements of a data file one at a time. The file is Windows-1252
// unless it begins with a UTF-8 or UTF-16 byte-order mark; lines end with
// CR LF, LF or CR. A statement ends at the end of a line where its number of
// single quotes is even; one still open at the end of the file is returned
// as it stands.
class DataFileReader
{
public:
    // Throws dravel::Error when the file cannot be opened.
    explicit DataFileReader(const std::string &path);
    ~DataFileReader();
    DataFileReader(const DataFileReader &) = delete;
    DataFileReader &operator=(const DataFileReader &) = delete;

    bool next(FileStatement &statement);

    // The number of statements in the file (a pass of its own).
    static int64_t countStatements(const std::string &path);

private:
    bool nextLine(std::string &line, std::string &lineBreak);
    bool fill();

    std::FILE *m_file = nullptr;
    std::string m_path;
    std::string m_buffer; // decoded bytes not yet taken
    size_t m_pos = 0;
    bool m_eof = false;
    bool m_utf8 = false;
    int64_t m_lineNumber = 0;
};

} // namespace dravel
