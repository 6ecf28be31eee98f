/*
 * Writes the statements of an export as lines ended by CR LF, either straight to the target or
 * first to a temporary spool that is later copied to its destination. Both sinks remember the
 * statement count and byte offset at the start of a table, so a table that is given up can be cut
 * off again. The spool knows its total only at the end, which is why the marks are put in while
 * copying.
 */
#include "DataFile.h"

#include "EndMark.h"

#include "db/Cancellation.h"
#include "db/CodePage.h"
#include "db/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dravel {

namespace {
constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
}

void DataFileWriter::setUtf8(bool utf8)
{
    // The byte order mark has to be the first thing in the file, so any byte already written rules
    // the change out.
    if (m_bytes != 0)
        throw Error("La codificación del fichero se fija antes de escribirlo"_w);
    StatementSink::setUtf8(utf8);
    if (utf8) {
        m_file.write(utf8Bom);
        // The table offset moves too: a discardTable with no beginTable before it then truncates
        // to 3 bytes and keeps the mark.
        m_bytes = m_tableBytes = static_cast<int64_t>(utf8Bom.size());
    }
}

void DataFileWriter::add(std::string statement)
{
    statement += "\r\n";
    m_file.write(statement);
    ++m_count;
    m_bytes += static_cast<int64_t>(statement.size());
}

void DataFileWriter::beginTable()
{
    m_tableCount = m_count;
    m_tableBytes = m_bytes;
}

void DataFileWriter::discardTable()
{
    m_file.truncate(m_tableBytes);
    m_count = m_tableCount;
    m_bytes = m_tableBytes;
}

void DataFileWriter::write(const std::string &path, const StatementList &statements)
{
    DataFileWriter writer(path);
    for (const std::string &statement : statements)
        writer.add(statement);
    writer.commit();
}

SpoolFile::SpoolFile() : m_file(std::tmpfile())
{
    // Throwing here means the destructor never runs, so fclose is not given a null stream.
    if (!m_file)
        throw Error(std::string("No se puede crear el fichero temporal: ") +
                    systemErrorText(errno));
    // Statements are small: write them in large blocks.
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
}

SpoolFile::~SpoolFile()
{
    std::fclose(m_file);
}

void SpoolFile::add(std::string statement)
{
    // Taken before the CR LF is added, because save puts the header mark at the end of the first
    // statement's own line. A first statement of 40 bytes gives 40 here and 42 in m_bytes. If
    // discardTable brings the count back to 0, the next statement sets it anew.
    if (m_count == 0)
        m_firstEnd = m_bytes + static_cast<int64_t>(statement.size());
    statement += "\r\n";
    if (std::fwrite(statement.data(), 1, statement.size(), m_file) != statement.size())
        throw Error(std::string("Error escribiendo el fichero temporal: ") +
                    systemErrorText(errno));
    ++m_count;
    m_bytes += static_cast<int64_t>(statement.size());
}

void SpoolFile::beginTable()
{
    m_tableCount = m_count;
    m_tableBytes = m_bytes;
}

void SpoolFile::discardTable()
{
    // The flush comes first, or buffered bytes would reach the file after the cut. The seek is
    // needed because truncating does not move the position: the next write would leave a gap of
    // zeros.
    if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), m_tableBytes) != 0 ||
        std::fseek(m_file, m_tableBytes, SEEK_SET) != 0)
        throw Error(std::string("Error escribiendo el fichero temporal: ") +
                    systemErrorText(errno));
    m_count = m_tableCount;
    m_bytes = m_tableBytes;
}

void SpoolFile::saveAs(const std::string &path, bool cancellable)
{
    save(path, cancellable, false);
}

void SpoolFile::saveAsDataFile(const std::string &path, bool cancellable)
{
    save(path, cancellable, true);
}

void SpoolFile::save(const std::string &path, bool cancellable, bool marks)
{
    if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
        throw Error(std::string("Error leyendo el fichero temporal: ") + systemErrorText(errno));
    AtomicFile target(path);
    Sha256 hash;
    bool hashing = true; // until the last mark
    // The digest takes in the byte order mark and the header mark as well as the statements. The
    // trailer that carries it bypasses this function.
    auto write = [&](std::string_view bytes) {
        target.write(bytes);
        if (hashing)
            hash.add(bytes);
    };
    if (utf8())
        write(utf8Bom);
    // The spool's bytes up to `end`, then `mark`.
    int64_t copied = 0;
    char buffer[1 << 16];
    auto copyUpTo = [&](int64_t end) {
        while (copied < end) {
            size_t want = static_cast<size_t>(std::min<int64_t>(sizeof buffer, end - copied));
            size_t n = std::fread(buffer, 1, want, m_file);
            // At an early end of file errno says nothing, so EIO stands in for it.
            if (n == 0)
                throw Error(std::string("Error leyendo el fichero temporal: ") +
                            systemErrorText(std::ferror(m_file) ? errno : EIO));
            write(std::string_view(buffer, n));
            copied += static_cast<int64_t>(n);
        }
    };
    if (marks && m_count > 0) {
        // For statements of 40 and 30 bytes m_bytes is 74: the header mark goes in after byte 40,
        // the trailer after byte 72, and the final CR LF follows unhashed. A single statement gets
        // only the trailer, an empty spool no mark.
        const int64_t lastEnd = m_bytes - 2; // before the last CR LF
        if (m_count > 1) {
            copyUpTo(m_firstEnd);
            write(headerMark(m_count));
        }
        copyUpTo(lastEnd);
        target.write(trailerMark(m_count, hash.hex()));
        hashing = false;
    }
    copyUpTo(m_bytes);
    // A cancel that came while the bytes were written still keeps the old
    // file: this is the last moment before it is replaced.
    target.sync();
    if (cancellable)
        throwIfCancelled();
    target.commit();
    // Back to the end, so that statements added after a save are appended.
    std::fseek(m_file, 0, SEEK_END);
}

} // namespace dravel
