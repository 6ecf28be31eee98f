#pragma once

#include <string>

namespace dravel {

// The host program's "export.ini", section "General": "TemplateFile" for the
// export/import window, "RutaBDExport" for the template builder. Keys are
// matched without regard to letter case and values are read raw, as the
// Windows INI reader does.
class ExportIni
{
public:
    // Reads <folder>/export.ini; a missing or unreadable file has no keys.
    explicit ExportIni(const std::string &folder = hostProgramFolder());

    std::string path() const { return m_path; }
    // The key's value in section "General", or fallback when it is missing.
    std::string value(const std::string &key, const std::string &fallback = {}) const;

    // The folder of the running program's executable (/proc/self/exe).
    static std::string hostProgramFolder();

private:
    std::string m_path;
};

} // namespace dravel
