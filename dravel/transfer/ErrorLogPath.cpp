/*
 * Guards that keep a run from writing over its own inputs. One check vets the path of an import's
 * error log, another compares a target with the files a run reads, and a third turns a database
 * name into the local path that such a comparison needs. They only inspect paths and file heads,
 * and refuse by throwing Error.
 */
#include "ErrorLogPath.h"

#include "DataFileCheck.h"
#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>

namespace dravel {

namespace {

// What an existing file is, when it is one a log must never replace: a
// template (it begins with its section), a data file or a Firebird database
// (its header page: type 1, an on-disk structure version with its high bit).
const char *protectedKind(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(64, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than 64 bytes leaves only what was read, so the tests below never look at
    // padding.
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.size() >= 20 && head[0] == 1) {
        // The version is little-endian: bytes 0C 80 give 0x800C, high bit set and version 12,
        // within 8 to 20.
        unsigned ods = static_cast<unsigned char>(head[18]) |
                       static_cast<unsigned>(static_cast<unsigned char>(head[19])) << 8;
        if ((ods & 0x8000) != 0 && (ods & 0x7FFF) >= 8 && (ods & 0x7FFF) <= 20)
            return "una base de datos";
    }
    if (head.starts_with("[Import/Export Template"))
        return "una plantilla";
    if (!head.empty() && looksLikeDataFile(path))
        return "un fichero de datos";
    return nullptr;
}

} // namespace

void checkErrorLogPath(const std::string &dataFilePath, const std::string &errorLogPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // With an error code, a log that does not exist yet gives false instead of throwing.
    if (fs::equivalent(dataFilePath, errorLogPath, error))
        throw Error("El registro de errores no puede ser el fichero de datos: "_w +
                    utf8ToWin1252(errorLogPath));
    if (fs::is_regular_file(errorLogPath, error))
        if (const char *kind = protectedKind(errorLogPath))
            throw Error("El registro de errores no puede ser "_w + kind + ": " +
                        utf8ToWin1252(errorLogPath));
    fs::path folder = fs::path(errorLogPath).parent_path();
    // A bare name such as errors.log has no parent path and means the working directory.
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, error))
        throw Error("No existe la carpeta del registro de errores: "_w + folder.string());
    // Creating a file in a folder takes both write and search permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw Error("No se puede escribir en la carpeta del registro de errores: "_w +
                    folder.string());
}

void refuseWritingOver(const std::string &target, const char *targetName,
                       const std::vector<ReadFile> &reads)
{
    namespace fs = std::filesystem;
    for (const ReadFile &read : reads) {
        if (read.path.empty())
            continue;
        std::error_code error;
        bool same = fs::equivalent(target, read.path, error);
        if (!same) {
            // Compares by name where no existing file can be matched: /data/x/../p.sql and
            // /data/p.sql both become /data/p.sql.
            fs::path a = fs::weakly_canonical(target, error);
            fs::path b = fs::weakly_canonical(read.path, error);
            same = !error && a == b;
        }
        if (same)
            throw Error(std::string(targetName) + " no puede ser " + read.what + ": " +
                        utf8ToWin1252(target));
    }
}

std::string localDatabaseFile(const std::string &databaseName)
{
    // Never opened here; it only tells whether the name is remote.
    db::Connection probe;
    probe.setDatabaseName(databaseName);
    if (!probe.isRemote())
        return databaseName;
    std::string_view name = databaseName;
    for (std::string_view host : {"localhost", "127.0.0.1", "[::1]", "::1"}) {
        if (!name.starts_with(host))
            continue;
        std::string_view rest = name.substr(host.size());
        // From localhost/3050:/data/a.fdb this leaves :/data/a.fdb. Without a colon, min turns
        // npos into the whole length and nothing is left.
        if (rest.starts_with('/')) // host/port:path
            rest.remove_prefix(std::min(rest.size(), rest.find(':')));
        if (rest.starts_with(':'))
            return std::string(rest.substr(1));
    }
    return {};
}

} // namespace dravel
