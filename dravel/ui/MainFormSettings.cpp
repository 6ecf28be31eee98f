/*
 * Settles what the window opens on, taking the host's database and template as a pair or not at
 * all.
 */
#include "MainFormSettings.h"

#include "ExportIni.h"
#include "IniBoolean.h"

#include <cstdlib>
#include <filesystem>

namespace dravel {

MainFormSettings mainFormSettings(const char *databaseName, const char *templateFile,
                                  const std::string &iniFolder)
{
    ExportIni ini(iniFolder);
    const bool compress =
        readIniBoolean(QString::fromStdString(ini.value("WireCompression"))).value_or(false);
    // Given an error_code, is_regular_file answers false for a path it cannot examine instead of
    // throwing.
    std::error_code error;
    if (databaseName && templateFile && *templateFile &&
        std::filesystem::is_regular_file(templateFile, error))
        return {databaseName, templateFile, compress};

    std::filesystem::path path = ini.value("TemplateFile", DefaultTemplateFile);
    if (path.is_relative())
        path = std::filesystem::path(iniFolder) / path;
    const char *database = std::getenv("DRAVEL_DATABASE");
    // A variable that is set but empty counts as unset, so the INI file's database is used.
    return {database && *database ? database : ini.value("RutaBDExport"), path.string(), compress};
}

} // namespace dravel
