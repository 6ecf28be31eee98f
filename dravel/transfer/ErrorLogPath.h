#pragma once

#include <string>
#include <vector>

namespace dravel {

// Checks, before an import runs, that its error log can be written where it
// is asked for without harm: throws dravel::Error when `errorLogPath` names
// the data file itself (also through links), an existing template, data
// file or database, or when its folder is missing, is no folder or cannot be
// written.
void checkErrorLogPath(const std::string &dataFilePath, const std::string &errorLogPath);

// A file a run reads: writing over it would destroy it before (or while) it
// is read.
struct ReadFile
{
    std::string path; // empty: nothing to protect
    const char *what; // "la base de datos", "la plantilla", ...
};

// Throws dravel::Error ("<targetName> no puede ser <what>: <target>") when
// `target` is one of `reads`: the same name, a link to it or a second name
// of the same file.
void refuseWritingOver(const std::string &target, const char *targetName,
                       const std::vector<ReadFile> &reads);

// The file a database name stands for on this machine: a plain path, or the
// path of a server name that points back at this machine (localhost,
// 127.0.0.1, ::1). Empty for a database elsewhere.
std::string localDatabaseFile(const std::string &databaseName);

} // namespace dravel
