#include "ExportIni.h"

#include <INIReader.h>

#include <filesystem>

namespace dravel {

ExportIni::ExportIni(const std::string &folder)
    : m_path((std::filesystem::path(folder) / "export.ini").string())
{
}

std::string ExportIni::value(const std::string &key, const std::string &fallback) const
{
    // Read on every call: the file is tiny and a host may change it while
    // its windows come and go.
    INIReader reader(m_path);
    if (reader.ParseError() < 0)
        return fallback;
    return reader.Get("General", key, fallback);
}

std::string ExportIni::hostProgramFolder()
{
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

} // namespace dravel
