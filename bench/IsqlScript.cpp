#include "IsqlScript.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace dravel::bench {

namespace {

constexpr std::string_view blobMarker = "::BLOB::'";

} // namespace

long long writeIsqlScript(const std::string &dataFile, const std::string &scriptFile)
{
    std::ifstream in(dataFile, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + dataFile);
    std::ofstream out(scriptFile, std::ios::binary);
    if (!out)
        throw std::runtime_error("cannot write " + scriptFile);

    // A literal may span lines and holds doubled quotes: each quote flips
    // the state, so "''" inside a literal leaves it open, and a marker is
    // only a marker outside every literal.
    bool inLiteral = false;
    long long statements = 0;
    std::string line;
    std::string converted;
    // A data file of a UTF8 database starts with a byte-order mark, which
    // isql would take for a statement: the script goes without it, and the
    // caller runs it in the file's set (see bench/import).
    if (in.peek() == 0xEF) {
        char mark[3] = {};
        in.read(mark, 3);
        if (std::string_view(mark, 3) != "\xEF\xBB\xBF")
            in.seekg(0);
    }
    while (std::getline(in, line)) {
        converted.clear();
        for (size_t i = 0; i < line.size(); ++i) {
            if (!inLiteral && std::string_view(line).substr(i).starts_with(blobMarker))
                i += blobMarker.size() - 1;
            if (line[i] == '\'')
                inLiteral = !inLiteral;
            converted += line[i];
        }
        // The marks of a data file's length (a comment after the first and
        // the last statements' ";") stay out of the script.
        if (!inLiteral) {
            size_t lastQuote = converted.rfind('\'');
            size_t mark =
                converted.find("; -- dravel-", lastQuote == std::string::npos ? 0 : lastQuote);
            if (mark != std::string::npos)
                converted.resize(mark + 1);
        }
        std::string_view text(converted);
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        if (!inLiteral && text.ends_with(';'))
            ++statements;
        out << converted << '\n';
    }
    out << "COMMIT;\n";
    out.flush();
    if (!out)
        throw std::runtime_error("cannot write " + scriptFile);
    return statements;
}

} // namespace dravel::bench
