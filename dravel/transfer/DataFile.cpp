#include "DataFile.h"

#include "db/Cancellation.h"
#include "db/CodePage.h"
#include "db/Error.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dravel {

namespace {
constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
}

void DataFileWriter::setUtf8(bool utf8)
{
    if (m_bytes != 0)
        throw Error("La codificación del fichero se fija antes de escribirlo"_w);
    StatementSink::setUtf8(utf8);
    if (utf8) {
        m_file.write(utf8Bom);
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
    if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), m_tableBytes) != 0 ||
        std::fseek(m_file, m_tableBytes, SEEK_SET) != 0)
        throw Error(std::string("Error escribiendo el fichero temporal: ") +
                    systemErrorText(errno));
    m_count = m_tableCount;
    m_bytes = m_tableBytes;
}

void SpoolFile::saveAs(const std::string &path, bool cancellable)
{
    if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
        throw Error(std::string("Error leyendo el fichero temporal: ") + systemErrorText(errno));
    AtomicFile target(path);
    if (utf8())
        target.write(utf8Bom);
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
        target.write(std::string_view(buffer, n));
    if (std::ferror(m_file))
        throw Error(std::string("Error leyendo el fichero temporal: ") + systemErrorText(errno));
    // A cancel that came while the bytes were written still keeps the old
    // file: this is the last moment before it is replaced.
    target.sync();
    if (cancellable)
        throwIfCancelled();
    target.commit();
    std::fseek(m_file, 0, SEEK_END);
}

} // namespace dravel
