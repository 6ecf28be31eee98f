#pragma once

#include "model/AtomicFile.h"
#include "model/StatementSink.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace dravel {

// Writes statements as a data file: Windows-1252 bytes (or UTF-8 after a
// byte-order mark), each statement followed by CR LF, nothing else. The file replaces `path` only
// when commit() succeeds.
class DataFileWriter : public StatementSink
{
public:
    explicit DataFileWriter(const std::string &path) : m_file(path) {}
    void setUtf8(bool utf8) override;
    void add(std::string statement) override;
    void beginTable() override;
    void discardTable() override;
    void commit() { m_file.commit(); }
    int64_t count() const { return m_count; }

    // Writes a whole list at once.
    static void write(const std::string &path, const StatementList &statements);

private:
    AtomicFile m_file;
    int64_t m_count = 0;
    int64_t m_bytes = 0;
    int64_t m_tableCount = 0;
    int64_t m_tableBytes = 0;
};

// Gathers the statements of an export in an unnamed temporary file while
// the tables are read, so that nothing appears at the target until the user
// has chosen it and memory does not grow with the rows.
class SpoolFile : public StatementSink
{
public:
    SpoolFile();
    ~SpoolFile() override;
    SpoolFile(const SpoolFile &) = delete;
    SpoolFile &operator=(const SpoolFile &) = delete;

    void add(std::string statement) override;
    void beginTable() override;
    void discardTable() override;
    int64_t count() const { return m_count; }
    // Copies the spooled lines to `path`, replacing it atomically. When
    // `cancellable`, a cancel that comes before the file is replaced throws
    // Interrupted and leaves `path` as it was.
    void saveAs(const std::string &path, bool cancellable = false);
    // The same for a data file: with the marks that let an import know it
    // is whole (EndMark.h).
    void saveAsDataFile(const std::string &path, bool cancellable = false);

private:
    std::FILE *m_file = nullptr;
    int64_t m_count = 0;
    int64_t m_bytes = 0;
    int64_t m_tableCount = 0;
    int64_t m_tableBytes = 0;
    int64_t m_firstEnd = 0; // where the first statement's ";" ends

    void save(const std::string &path, bool cancellable, bool marks);
};

} // namespace dravel
