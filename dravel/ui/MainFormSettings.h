#pragma once

#include <string>

namespace dravel {

// What the export/import window opens on.
struct MainFormSettings
{
    std::string databaseName;
    std::string templateFile;
    // "WireCompression" of "export.ini" (a boolean, false when missing):
    // the connection's traffic is compressed, for a slow link.
    bool wireCompression = false;
};

// The template the window opens when "export.ini" names none: this file in
// the same folder as "export.ini".
inline constexpr const char *DefaultTemplateFile = "export_template.vmt";

// A host that passes its database and an existing template file gets the
// window on them. Otherwise both are ignored and the window opens on its own
// settings: the template is "TemplateFile" of "export.ini" in iniFolder
// (relative paths count from that folder; DefaultTemplateFile when the key
// is missing) and the database is "RutaBDExport" of the same file, or the
// environment variable DRAVEL_DATABASE when set. The compression setting
// comes from "export.ini" either way.
MainFormSettings mainFormSettings(const char *databaseName, const char *templateFile,
                                  const std::string &iniFolder);

} // namespace dravel
