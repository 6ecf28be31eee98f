/*
 * Converts a template between its line-based text format and the objects in memory. Reading runs
 * from raw bytes through decoding to Windows-1252 and splitting into lines, then takes the header
 * keys and cuts the master blocks out of their section one by one, each handed to its master to
 * parse. Writing builds the same layout as a list of lines, joins them and replaces the target
 * file. The block extractors shrink the list they are given, which is how repeated calls move on
 * to the next block.
 */
#include "TemplateFile.h"

#include "AtomicFile.h"
#include "db/CodePage.h"
#include "db/DateTime.h"
#include "db/Error.h"
#include "ExportTemplate.h"
#include "ValueText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dravel {

namespace {

const char templateHead[] = "[Import/Export Template ::Velmor::]";

// Compares whole lines, indentation included, so callers looking inside nested text must trim it
// first. The first match wins.
std::optional<size_t> findLine(const Lines &lines, std::string_view text)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (equalsIgnoringCase(lines[i], text))
            return i;
    return std::nullopt;
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    // Adding on the left rather than subtracting on the right keeps the unsigned sizes from
    // wrapping when `part` is longer than `text`; the loop then never runs.
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (equalsIgnoringCase(text.substr(i, part.size()), part))
            return true;
    return false;
}

// Letter case counts here, unlike in heads and keys.
bool isFieldHead(const std::string &line)
{
    return line.find("[Field_") != std::string::npos;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes: U+20AC gives E2, 82, AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Unpaired surrogates become U+FFFD (and so "?" in Windows-1252); an odd
// last byte is dropped.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    // Takes a byte offset, not a unit index, and also reads the byte after it.
    auto unit = [&](size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size());
    size_t count = bytes.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        char16_t u = unit(2 * i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            char16_t low = unit(2 * (i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                // The extra ++i then steps over the low half.
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t(0xFFFD) : char32_t(u));
    }
    return out;
}

std::string decodeText(std::string_view bytes)
{
    // Only a byte-order mark selects a Unicode decoding; text without one is taken as Windows-1252
    // already and passes through unchanged.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return utf8ToWin1252(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return utf8ToWin1252(utf16ToUtf8(bytes.substr(2), false));
    if (bytes.starts_with("\xFE\xFF"))
        return utf8ToWin1252(utf16ToUtf8(bytes.substr(2), true));
    return std::string(bytes);
}

std::string readWholeFile(const std::string &path)
{
    // Always throws, so the code after a call runs only on success. It reads errno, which must
    // still hold the failed call's value.
    auto fail = [&path]() -> void {
        throw Error("No se puede abrir el fichero " + utf8ToWin1252(path) + ": " +
                    systemErrorText(errno));
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail();
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came; the same read is tried again.
            if (errno == EINTR)
                continue;
            // close() may overwrite errno, and the message must name the read's error.
            int saved = errno;
            ::close(fd);
            errno = saved;
            fail();
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::string Indent(int level)
{
    // A negative level counts as 0; cast directly, it would become a huge length.
    return std::string(static_cast<size_t>(std::max(level, 0)), '\t');
}

// Splits at the first "=", so "Name=a=b" yields "a=b". The key must start the line without
// indentation, and the first matching line wins. A missing key and an empty value both come back
// as an empty string.
std::string keyValue(const Lines &lines, std::string_view key)
{
    for (const std::string &line : lines) {
        size_t equals = line.find('=');
        if (equals != std::string::npos && equalsIgnoringCase(line.substr(0, equals), key))
            return line.substr(equals + 1);
    }
    return {};
}

std::string keyLine(int level, std::string_view key, std::string_view value)
{
    // The reader ends a line at either character, so the rest of such a value would be read back
    // as separate lines.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw Error("El valor de " + std::string(key) + " no puede contener saltos de l\xEDnea: " +
                    std::string(value.substr(0, value.find_first_of("\r\n"))) + "...");
    return Indent(level) + std::string(key) + "=" + std::string(value);
}

std::optional<Lines> ExtractSection(const std::string &name, Lines &lines, bool trim, bool remove)
{
    std::optional<size_t> start = findLine(lines, "[" + name + "]");
    if (!start)
        return std::nullopt;
    std::optional<size_t> end = findLine(lines, "[End" + name + "]");
    if (!end || *end == 0)
        return std::nullopt;
    Lines section;
    for (size_t i = *start + 1; i < *end; ++i)
        section.emplace_back(trim ? trimmed(lines[i]) : lines[i]);
    // An end head found before the start head yields an empty section, and erasing that reversed
    // range would be invalid.
    if (remove && *end >= *start)
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(*start),
                    lines.begin() + static_cast<ptrdiff_t>(*end) + 1);
    return section;
}

namespace {

// Cuts the lines from "TableName=name" up to "<endKey>=name" out of the
// section and returns them without the end line.
std::optional<Lines> cutBlock(Lines &section, const std::string &name, const std::string &endKey)
{
    std::optional<size_t> start = findLine(section, "TableName=" + name);
    std::optional<size_t> end = findLine(section, endKey + "=" + name);
    if (!end || *end == 0 || !start || *start >= *end)
        return std::nullopt;
    Lines block;
    for (size_t i = *start; i < *end; ++i)
        block.emplace_back(trimmed(section[i]));
    // The end line goes too, though it is not returned, so the next call finds the following block
    // at the front. On failure the section stays untouched.
    section.erase(section.begin() + static_cast<ptrdiff_t>(*start),
                  section.begin() + static_cast<ptrdiff_t>(*end) + 1);
    return block;
}

} // namespace

std::optional<Lines> ExtractMasterBlock(Lines &section)
{
    std::string name = keyValue(section, "TableName");
    // Relies on order: the master's own TableName line must precede those of its slaves, because
    // the first one found names the block.
    if (name.empty() || keyValue(section, "EndMasterTable") != name)
        return std::nullopt;
    return cutBlock(section, name, "EndMasterTable");
}

std::optional<Lines> ExtractSlaveBlock(Lines &section)
{
    std::string name = keyValue(section, "TableName");
    if (name.empty())
        return std::nullopt;
    // Keys match without regard to letter case everywhere in the reader,
    // this first look for an end line included.
    bool anyEnd = false;
    for (const std::string &line : section)
        anyEnd = anyEnd || containsIgnoringCase(line, "EndSlaveTable=");
    if (!anyEnd)
        return std::nullopt;
    return cutBlock(section, name, "EndSlaveTable");
}

size_t ReadFieldBlock(const Lines &lines, size_t position, Lines &block)
{
    while (position < lines.size() && !isFieldHead(lines[position]))
        ++position;
    if (position >= lines.size())
        return lines.size();
    for (++position; position < lines.size(); ++position) {
        if (isFieldHead(lines[position]))
            return position;
        block.push_back(lines[position]);
    }
    return lines.size();
}

bool hasFieldBlock(const Lines &lines, size_t position)
{
    for (; position < lines.size(); ++position)
        if (isFieldHead(lines[position]))
            return true;
    return false;
}

Lines splitLines(std::string_view bytes)
{
    std::string text = decodeText(bytes);
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF counts as one break: in "a\r\nb" the break is at 1 and the next line starts at 3.
        // A lone CR or LF also ends a line.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::string joinLines(const Lines &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

Lines buildTemplateLines(const TExportTemplate &tpl, int level, double now)
{
    std::string indent = Indent(level);
    Lines lines;
    lines.push_back(indent + templateHead);
    lines.push_back(keyLine(level, "Name", tpl.Name));
    lines.push_back(keyLine(level, "Author", tpl.Author));
    // A date of 0 means none was set. The current time goes into the text only; the template keeps
    // its 0.
    double created = tpl.CreationDate == 0 ? now : tpl.CreationDate;
    lines.push_back(keyLine(level, "CreationDate", formatDateTime(created, true)));
    lines.push_back(keyLine(level, "ModificationDate", formatDateTime(now, true)));
    lines.push_back(indent + "[MasterTables]");
    for (const auto &master : tpl.MasterTables) {
        Lines masterLines = master->BuildLines(level + 1);
        lines.insert(lines.end(), std::make_move_iterator(masterLines.begin()),
                     std::make_move_iterator(masterLines.end()));
    }
    lines.push_back(indent + "[EndMasterTables]");
    return lines;
}

std::string templateFileText(const TExportTemplate &tpl, double now)
{
    return joinLines(buildTemplateLines(tpl, 0, now));
}

int readTemplateText(TExportTemplate &tpl, std::string_view bytes)
{
    Lines lines = splitLines(bytes);
    if (!lines.empty()) {
        tpl.Name = keyValue(lines, "Name");
        tpl.Author = keyValue(lines, "Author");
        // Both dates are parsed before any master is added, so an unreadable one throws with the
        // master list unchanged, though Name and Author are already replaced.
        tpl.CreationDate = textToDateTime(keyValue(lines, "CreationDate"));
        tpl.ModificationDate = textToDateTime(keyValue(lines, "ModificationDate"));
        std::optional<Lines> section;
        // Trimmed, because block lines are written indented and the extractors match from the
        // start of the line. Not removed, so the line count returned below covers the whole text.
        if (findLine(lines, "[MasterTables]"))
            section = ExtractSection("MasterTables", lines, true, false);
        while (section && !section->empty()) {
            std::optional<Lines> block = ExtractMasterBlock(*section);
            if (!block)
                break;
            auto master = std::make_unique<TExpMasterTable>();
            // Copies the pointer held at this moment, so the database link needs its Query before
            // loading.
            master->Query = tpl.Database->Query;
            master->Template = &tpl;
            master->ReadFromLines(std::move(*block));
            // Added only once fully read: if parsing throws, this master is dropped and the
            // earlier ones stay.
            tpl.MasterTables.push_back(std::move(master));
        }
    }
    tpl.Modified = false;
    return static_cast<int>(lines.size());
}

std::vector<std::string> TExportTemplate::BuildLines(int level) const
{
    return buildTemplateLines(*this, level, currentDateTime());
}

int TExportTemplate::Load()
{
    return readTemplateText(*this, readWholeFile(FileName));
}

void TExportTemplate::Save()
{
    AtomicFile::replace(FileName, joinLines(BuildLines(0)));
    // Reached only when the replacement succeeded; a throw leaves the template marked as modified.
    Modified = false;
}

} // namespace dravel
