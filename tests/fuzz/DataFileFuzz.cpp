// Feeds arbitrary bytes to the data file reader as a file, and each
// statement it gives to the BLOB marker binding and the parameter scan that
// run before the server sees it. The reader must give back every line
// exactly once, in order, and a statement's text must be its lines joined.
#include "db/Error.h"
#include "db/SqlParameters.h"
#include "transfer/BlobParameters.h"
#include "transfer/DataFileReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "data file fuzz: %s\n", what);
        std::abort();
    }
}

// The number of lines of a text whose breaks are CR LF, LF or CR.
int64_t lineCount(std::string_view text)
{
    int64_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\r' || text[i] == '\n')
            ++lines;
    }
    return lines + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    int fd = memfd_create("datafile", 0);
    check(fd >= 0, "memfd_create");
    check(write(fd, data, size) == static_cast<ssize_t>(size), "write");
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    // Without a byte-order mark the bytes are taken as they are, so what the
    // reader gives joins back into the file.
    bool plain = !bytes.starts_with("\xEF\xBB\xBF") && !bytes.starts_with("\xFF\xFE") &&
                 !bytes.starts_with("\xFE\xFF");
    try {
        dravel::DataFileReader reader(path);
        dravel::FileStatement statement;
        int64_t nextLine = 0;
        std::string joined;
        while (reader.next(statement)) {
            check(statement.index == nextLine, "statement starts after the previous one");
            check(statement.lastIndex >= statement.index, "last line before the first");
            if (plain)
                check(lineCount(statement.text) == statement.lineCount(), "line count");
            nextLine = statement.lastIndex + 1;
            joined += statement.text;
            joined += '\n';

            dravel::BlobBoundStatement bound = dravel::bindBlobLiterals(statement.text);
            check(bound.sql.size() <= statement.text.size() + 16 * bound.blobs.size(),
                  "bound text grows");
            dravel::db::PositionalSql positional = dravel::db::toPositionalParameters(bound.sql);
            check(positional.sql.size() <= bound.sql.size(), "positional text grows");
        }
        if (plain && size > 0) {
            // Every line break became one "\n" in `joined`: compare without them.
            std::string expected;
            for (char c : bytes)
                if (c != '\r' && c != '\n')
                    expected += c;
            std::string got;
            for (char c : joined)
                if (c != '\r' && c != '\n')
                    got += c;
            check(got == expected, "bytes lost or added");
        }
    } catch (const dravel::Error &) {
    }
    close(fd);
    return 0;
}
