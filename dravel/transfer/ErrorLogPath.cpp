#include "ErrorLogPath.h"

#include "db/CodePage.h"
#include "db/Error.h"

#include <filesystem>
#include <unistd.h>

namespace dravel {

void checkErrorLogPath(const std::string &dataFilePath, const std::string &errorLogPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(dataFilePath, errorLogPath, error))
        throw Error("El registro de errores no puede ser el fichero de datos: "_w +
                    utf8ToWin1252(errorLogPath));
    fs::path folder = fs::path(errorLogPath).parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, error))
        throw Error("No existe la carpeta del registro de errores: "_w + folder.string());
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw Error("No se puede escribir en la carpeta del registro de errores: "_w +
                    folder.string());
}

} // namespace dravel
