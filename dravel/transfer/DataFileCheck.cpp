/*
 * Judges a file by its first 4096 bytes, without parsing a statement. The bytes are reduced to
 * ASCII according to their byte-order mark, leading blanks are skipped, and the first word left is
 * compared with the accepted ones.
 */
#include "DataFileCheck.h"

#include "db/CodePage.h"
#include "db/Error.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

namespace dravel {

namespace {

// Enough for blank lines before the first statement's first word.
constexpr std::streamsize headSize = 4096;

// The ASCII text of the head: UTF-16 files give their low bytes, which is
// all the first word needs.
std::string asciiHead(std::string bytes)
{
    bool littleEndian = bytes.starts_with("\xFF\xFE");
    if (littleEndian || bytes.starts_with("\xFE\xFF")) {
        std::string ascii;
        // The low byte comes first in little endian, at offset 2 just behind the mark, and second
        // in big endian, at offset 3.
        for (size_t i = littleEndian ? 2 : 3; i < bytes.size(); i += 2)
            ascii += bytes[i];
        return ascii;
    }
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    return bytes;
}

bool startsWithWord(std::string_view text, std::string_view word)
{
    if (text.size() <= word.size())
        return false;
    // Clearing bit 0x20 turns 'i' (0x69) into 'I' (0x49), so `word` must be given in capitals.
    for (size_t i = 0; i < word.size(); ++i)
        if ((text[i] & ~0x20) != word[i])
            return false;
    char after = text[word.size()];
    return after == ' ' || after == '\t' || after == '\r' || after == '\n';
}

} // namespace

bool looksLikeDataFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("No se puede abrir el fichero " + utf8ToWin1252(path) + ": " +
                    systemErrorText(errno));
    std::string bytes(static_cast<size_t>(headSize), '\0');
    in.read(bytes.data(), headSize);
    // A short read means the end was reached: blanks alone pass in a 10-byte file, but not when
    // they fill the whole head.
    bool wholeFile = in.gcount() < headSize;
    bytes.resize(static_cast<size_t>(in.gcount()));
    std::string head = asciiHead(std::move(bytes));
    size_t start = head.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return wholeFile;
    std::string_view text = std::string_view(head).substr(start);
    return startsWithWord(text, "INSERT") || startsWithWord(text, "UPDATE");
}

} // namespace dravel
