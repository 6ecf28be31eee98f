#include "DataFileReader.h"

#include "db/Cancellation.h"
#include "db/CodePage.h"
#include "db/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel {

namespace {

[[noreturn]] void fail(const std::string &what, const std::string &path)
{
    throw Error(what + " " + utf8ToWin1252(path) + ": " + systemErrorText(errno));
}

// UTF-16 files are rare enough to be decoded whole.
std::string utf16ToUtf8(const std::string &bytes, bool bigEndian)
{
    iconv_t cd = iconv_open("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error("No se puede leer UTF-16");
    // Closed on every way out, a throwing allocation included.
    std::unique_ptr<void, int (*)(iconv_t)> closing(cd, iconv_close);
    std::string out(bytes.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    char *o = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // An odd trailing byte or an unpaired surrogate: skip one unit.
        size_t skip = std::min<size_t>(2, inLeft);
        in += skip;
        inLeft -= skip;
        *o++ = '?';
        --outLeft;
    }
    out.resize(out.size() - outLeft);
    return out;
}

size_t countQuotes(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\''));
}

// The first CR or LF in [from, text.size()), or npos. A plain loop: the
// library's find_first_of calls memchr on its set once per byte.
size_t findLineBreak(const std::string &text, size_t from)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    for (const char *p = begin + from; p < end; ++p)
        if (*p == '\n' || *p == '\r')
            return static_cast<size_t>(p - begin);
    return std::string::npos;
}

// Counts statements as DataFileReader::next groups them, from the bytes
// alone: a statement starts on a line begun with an even number of quotes
// behind it. Byte-order marks and UTF-8 hold no quote or line break, so no
// text is decoded.
class StatementCounter
{
public:
    void add(const char *bytes, size_t size)
    {
        for (const char *p = bytes, *end = bytes + size; p < end; ++p) {
            char c = *p;
            if (c == '\n' && m_afterCr) {
                m_afterCr = false;
                continue;
            }
            if (m_atLineStart) {
                m_count += m_evenQuotes ? 1 : 0;
                m_atLineStart = false;
            }
            m_evenQuotes ^= c == '\'';
            m_afterCr = c == '\r';
            m_atLineStart = c == '\r' || c == '\n';
        }
    }
    int64_t count() const { return m_count; }

private:
    int64_t m_count = 0;
    bool m_evenQuotes = true;
    bool m_atLineStart = true;
    bool m_afterCr = false;
};

} // namespace

DataFileReader::DataFileReader(const std::string &path) : m_path(path)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        fail("No se puede abrir el fichero", path);
    char bom[3] = {};
    size_t got = std::fread(bom, 1, 3, m_file);
    std::string head(bom, got);
    // A UTF-16 file is no file an export wrote: its bytes are not checked,
    // so a mark in it never passes for whole.
    bool utf16 = head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
    if (!utf16)
        m_check.addBytes(head);
    if (head.starts_with("\xEF\xBB\xBF")) {
        m_utf8 = true;
    } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        bool bigEndian = head[0] == '\xFE';
        std::string rest = head.substr(2);
        char chunk[1 << 16];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, m_file)) > 0)
            rest.append(chunk, n);
        m_buffer = utf16ToUtf8(rest, bigEndian);
        m_utf8 = true;
        m_eof = true;
    } else {
        m_buffer = head;
    }
}

DataFileReader::~DataFileReader()
{
    if (m_file)
        std::fclose(m_file);
}

bool DataFileReader::fill()
{
    if (m_eof)
        return false;
    char chunk[1 << 16];
    size_t n = std::fread(chunk, 1, sizeof chunk, m_file);
    if (n == 0) {
        if (std::ferror(m_file))
            fail("Error leyendo el fichero", m_path);
        m_eof = true;
        return false;
    }
    m_check.addBytes(std::string_view(chunk, n));
    m_buffer.erase(0, m_pos);
    m_scan -= m_pos;
    m_pos = 0;
    m_buffer.append(chunk, n);
    return true;
}

bool DataFileReader::nextLine(std::string &line, std::string &lineBreak)
{
    for (;;) {
        // Bytes already searched are not searched again when more arrive.
        size_t end = findLineBreak(m_buffer, std::max(m_pos, m_scan));
        // A CR at the end of the buffer may be the first half of CR LF.
        bool needMore = end == std::string::npos ||
                        (m_buffer[end] == '\r' && end + 1 == m_buffer.size() && !m_eof);
        if (needMore) {
            m_scan = end == std::string::npos ? m_buffer.size() : end;
            if (fill())
                continue;
        }
        if (end == std::string::npos) {
            if (m_pos >= m_buffer.size())
                return false;
            line.assign(m_buffer, m_pos);
            lineBreak.clear();
            m_pos = m_buffer.size();
        } else {
            line.assign(m_buffer, m_pos, end - m_pos);
            size_t breakLength = m_buffer.compare(end, 2, "\r\n") == 0 ? 2 : 1;
            lineBreak.assign(m_buffer, end, breakLength);
            m_pos = end + breakLength;
        }
        m_scan = m_pos;
        if (m_utf8 && !m_keepUtf8)
            line = utf8ToWin1252(line);
        ++m_lineNumber;
        return true;
    }
}

bool DataFileReader::next(FileStatement &statement)
{
    // The first line goes straight into the statement, whose room is reused
    // from one statement to the next.
    std::string lineBreak;
    if (!nextLine(statement.text, lineBreak))
        return false;
    statement.index = m_lineNumber - 1;
    statement.unclosed = false;
    std::string line;
    size_t quotes = countQuotes(statement.text);
    // The break that ended the previous line belongs to the open value.
    std::string pendingBreak = lineBreak;
    while (quotes % 2 == 1 && nextLine(line, lineBreak)) {
        statement.text += pendingBreak;
        statement.text += line;
        quotes += countQuotes(line);
        pendingBreak = lineBreak;
    }
    statement.lastIndex = m_lineNumber - 1;
    statement.unclosed = quotes % 2 == 1;
    // An open quote runs to the end of the file: nothing in it is a mark.
    statement.text.resize(statement.text.size() -
                          m_check.addStatement(statement.unclosed ? "" : statement.text));
    return true;
}

const Wholeness &DataFileReader::wholeness()
{
    if (!m_wholeness)
        m_wholeness = m_check.finish();
    return *m_wholeness;
}

DataFileReader::Scan DataFileReader::scan(const std::string &path)
{
    DataFileReader reader(path);
    reader.keepUtf8(); // the texts are not looked at
    Scan scan;
    FileStatement statement;
    while (reader.next(statement))
        ++scan.statements;
    scan.wholeness = reader.wholeness();
    return scan;
}

int64_t DataFileReader::countStatements(const std::string &path)
{
    DataFileReader reader(path);
    StatementCounter counter;
    // A UTF-16 file is decoded whole when it is opened; other files are
    // counted from their bytes as they come.
    counter.add(reader.m_buffer.data(), reader.m_buffer.size());
    if (reader.m_eof)
        return counter.count();
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, reader.m_file)) > 0)
        counter.add(chunk, n);
    if (std::ferror(reader.m_file))
        fail("Error leyendo el fichero", path);
    return counter.count();
}

DataFileSource::DataFileSource(const std::string &path) : m_path(path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        fail("No se puede abrir el fichero", path);
    if (S_ISDIR(st.st_mode))
        throw Error(utf8ToWin1252(path) + " es una carpeta, no un fichero");
    if (S_ISREG(st.st_mode))
        return;
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("No se puede abrir el fichero", path);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> spool(std::tmpfile(), std::fclose);
    auto spoolFailed = [&] {
        int error = errno;
        close(in);
        throw Error(std::string("Error escribiendo el fichero temporal: ") +
                    systemErrorText(error));
    };
    if (!spool)
        spoolFailed();
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            close(in);
            errno = error;
            fail("Error leyendo el fichero", path);
        }
        if (n == 0)
            break;
        if (std::fwrite(chunk, 1, static_cast<size_t>(n), spool.get()) != static_cast<size_t>(n))
            spoolFailed();
        if (cancelRequested()) {
            close(in);
            throwIfCancelled();
        }
    }
    close(in);
    if (std::fflush(spool.get()) != 0)
        throw Error(std::string("Error escribiendo el fichero temporal: ") +
                    systemErrorText(errno));
    m_spool = spool.release();
    // Opening it again by this name starts a reading of its own.
    m_path = "/proc/self/fd/" + std::to_string(fileno(m_spool));
}

DataFileSource::~DataFileSource()
{
    if (m_spool)
        std::fclose(m_spool);
}

} // namespace dravel
