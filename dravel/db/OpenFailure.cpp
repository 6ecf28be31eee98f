/*
 * Explains, in Windows-1252 Spanish, why the embedded engine cannot open a database file and what
 * the user can do about it. One entry point judges the path alone and throws; the other takes the
 * error codes of a failed open and returns a text, empty when it has nothing to add. The texts
 * rest on what the machine shows: the client library's version, the plugin folder, the file's own
 * header and the process's locale.
 */
#include "OpenFailure.h"

#include "CodePage.h"
#include "FbApi.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>

namespace dravel::fb {

namespace {

bool isAscii(const std::string &text)
{
    // The cast matters where char is signed: a byte such as 0xE1 would be negative there and pass
    // as below 0x80.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool has(const std::vector<intptr_t> &codes, intptr_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The client library's Firebird series, "4.0"; its embedded engine is the
// plugin of the same series.
struct ClientSeries
{
    unsigned major;
    unsigned minor;
    std::string text() const { return std::to_string(major) + "." + std::to_string(minor); }
    // On-disk structure the engine of that series writes: 12 for 3.0, 13 for 4.0 and 5.0.
    unsigned ods() const { return major >= 4 ? 13 : major == 3 ? 12 : 11; }
    std::string engineModule() const { return "libEngine" + std::to_string(ods()) + ".so"; }
};

ClientSeries clientSeries()
{
    // The major number sits above the low byte, the minor in it: 0x0300 gives 3 and 0, so "3.0"
    // and libEngine12.so.
    const unsigned version = util()->getClientVersion();
    return {version >> 8, version & 0xFF};
}

// The Firebird series whose engine writes on-disk structure `ods`.
std::string seriesOfOds(unsigned ods)
{
    switch (ods) {
    case 10:
        return "1.5";
    case 11:
        return "2.5";
    case 12:
        return "3.0";
    case 13:
        return "4.0 o 5.0";
    default:
        return "ODS " + std::to_string(ods);
    }
}

// The major ODS number from the file's header page (a little-endian 16-bit
// word at byte 18, with Firebird's own flag in the top bit); 0 when it
// cannot be read.
unsigned odsOfFile(const std::string &name)
{
    std::ifstream file(name, std::ios::binary);
    unsigned char header[20] = {};
    // A file shorter than 20 bytes fails here too, and counts as unreadable.
    if (!file.read(reinterpret_cast<char *>(header), sizeof header))
        return 0;
    // Bytes 0x0C 0x80 make 0x800C; without its top bit that is 12.
    return (header[18] | header[19] << 8) & 0x7FFF;
}

std::string engineMissing(const std::string &name)
{
    const ClientSeries client = clientSeries();
    Firebird::IConfigManager *config = master()->getConfigManager();
    const std::string plugins = config->getDirectory(Firebird::IConfigManager::DIR_PLUGINS);
    struct stat info
    {
    };
    // With the plugin in place the network error has some other cause, so no explanation is given.
    if (::stat((plugins + "/" + client.engineModule()).c_str(), &info) == 0)
        return {};
    const char *root = std::getenv("FIREBIRD");
    return "No se puede abrir " + utf8ToWin1252(name) + ": el cliente de Firebird " +
           client.text() + " no tiene motor embebido (" + client.engineModule() + " en " +
           utf8ToWin1252(plugins) + (root && *root ? ", por FIREBIRD=" + utf8ToWin1252(root) : "") +
           "): instale el paquete firebird" + client.text() + "-server-core o abra la base" +
           " de datos a través de un servidor (servidor:ruta)"_w;
}

std::string otherOds(const std::string &name)
{
    const ClientSeries client = clientSeries();
    const unsigned ods = odsOfFile(name);
    // An unreadable header or the client's own format explains nothing; past this point the file
    // is strictly older or newer.
    if (ods == 0 || ods == client.ods())
        return {};
    const std::string file = utf8ToWin1252(name) + " tiene el formato de Firebird " +
                             seriesOfOds(ods) + " (ODS " + std::to_string(ods) + ")";
    const std::string engine = "motor de este equipo (Firebird " + client.text() + ")";
    if (ods < client.ods())
        return file + ", que el " + engine + " no abre: "_w + "ábrala a través de un servidor"_w +
               " Firebird " + seriesOfOds(ods) + " (servidor:ruta) o "_w +
               "conviértala con gbak (gbak -b de Firebird "_w + seriesOfOds(ods) +
               ", gbak -c de Firebird " + client.text() + ")";
    return file + ", posterior al " + engine + ": " + "ábrala con esa versión o a través"_w +
           " de un servidor de ella (servidor:ruta)";
}

} // namespace

void checkLocalFileName(const std::string &name)
{
    if (isAscii(name))
        return;
    // Reports the locale set through setlocale; until a program calls that, the "C" locale holds,
    // whatever LANG says.
    const char *codeset = nl_langinfo(CODESET);
    if (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0)
        return;
    throw Error("La ruta " + utf8ToWin1252(name) +
                " tiene caracteres fuera de ASCII y el juego de caracteres de este proceso (" +
                codeset +
                ") no es UTF-8, con el que el motor embebido abre los archivos: use un locale "
                "UTF-8 (LANG=C.UTF-8)");
}

std::string localOpenFailure(const std::string &name, const std::vector<intptr_t> &codes)
{
    // The first group of codes that matches decides, even if its helper returns an empty text. For
    // a local path, a network error suggests that no embedded engine took the file.
    if (has(codes, isc_network_error) || has(codes, isc_net_connect_err))
        return engineMissing(name);
    if (has(codes, isc_wrong_ods))
        return otherOds(name);
    // A pure ASCII name is valid UTF-8 already, so there the failed conversion must concern
    // something else.
    if (has(codes, isc_transliteration_failed) && !isAscii(name))
        return "La ruta " + utf8ToWin1252(name) +
               " no es texto UTF-8, que es como el motor embebido recibe los nombres de archivo: " +
               "cámbiele el nombre"_w;
    return {};
}

} // namespace dravel::fb
