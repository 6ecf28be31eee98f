/*
 * Stores failed statements as binary records in a temporary file and replays them in passes. A
 * record is the statement's index, its text and the message, each string preceded by a 64-bit
 * length. Adding appends, so a rewind must come before reading.
 */
#include "RetrySpool.h"

#include "db/CodePage.h"
#include "db/Interrupted.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace dravel {

namespace {

// Must follow the failed call directly, while errno still describes it.
[[noreturn]] void fail()
{
    throw Error(std::string("Error en el fichero temporal de reintentos: ") +
                systemErrorText(errno));
}

void writeBytes(std::FILE *file, const void *data, size_t size)
{
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        fail();
}

void writeText(std::FILE *file, const std::string &text)
{
    uint64_t size = text.size();
    writeBytes(file, &size, sizeof size);
    writeBytes(file, text.data(), text.size());
}

// False means a clean end with no byte read; a partial read throws, so a truncated record never
// passes for the end.
bool readBytes(std::FILE *file, void *data, size_t size)
{
    // An empty message that closes the file still reads as present, not as the end.
    if (size == 0)
        return true;
    size_t got = std::fread(data, 1, size, file);
    if (got == size)
        return true;
    if (std::ferror(file))
        fail();
    if (got != 0)
        throw Error("Fichero temporal de reintentos incompleto");
    return false;
}

bool readText(std::FILE *file, std::string &text)
{
    uint64_t size = 0;
    if (!readBytes(file, &size, sizeof size))
        return false;
    text.resize(size);
    if (!readBytes(file, text.data(), size))
        throw Error("Fichero temporal de reintentos incompleto");
    return true;
}

} // namespace

RetrySpool::RetrySpool() : m_file(std::tmpfile())
{
    if (!m_file)
        fail();
}

RetrySpool::~RetrySpool()
{
    std::fclose(m_file);
}

void RetrySpool::add(const FileStatement &statement, const std::string &message)
{
    writeBytes(m_file, &statement.index, sizeof statement.index);
    writeText(m_file, statement.text);
    writeText(m_file, message);
    ++m_count;
}

bool RetrySpool::read(FileStatement &statement, std::string &message)
{
    if (!readBytes(m_file, &statement.index, sizeof statement.index))
        return false;
    if (!readText(m_file, statement.text) || !readText(m_file, message))
        throw Error("Fichero temporal de reintentos incompleto");
    return true;
}

void RetrySpool::rewind()
{
    // C requires a flush or a seek between writing and reading the same stream.
    if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
        fail();
}

void RetrySpool::clear()
{
    // The flush comes before the truncation, or buffered bytes could land in the emptied file
    // later.
    if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), 0) != 0 ||
        std::fseek(m_file, 0, SEEK_SET) != 0)
        fail();
    m_count = 0;
}

void RetrySpool::runPasses(const Handlers &handlers)
{
    FileStatement statement;
    std::string message;
    for (int pass = 1; m_count > 0; ++pass) {
        if (handlers.pass)
            handlers.pass(pass, m_count);
        // Collects what must wait again, leaving the file being read untouched.
        RetrySpool next;
        bool progress = false;
        rewind();
        while (read(statement, message)) {
            try {
                handlers.run(statement);
                progress = true;
            } catch (const Interrupted &) {
                throw; // a lost connection or a cancel ends the whole run
            } catch (const Error &e) {
                if (e.isForeignKeyViolation())
                    next.add(statement, e.what());
                else
                    handlers.failed(statement, e.what());
            }
        }
        // The old file goes to next, whose destructor closes it.
        std::swap(m_file, next.m_file);
        std::swap(m_count, next.m_count);
        // Only a statement that ran counts as progress. Of 5 statements, if 3 run in pass 1 and
        // neither of the other 2 in pass 2, those 2 are reported below.
        if (!progress)
            break;
    }
    rewind();
    while (read(statement, message))
        handlers.failed(statement, message);
    clear();
}

} // namespace dravel
