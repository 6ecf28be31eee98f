#pragma once

#include <string>

namespace dravel {

// Checks, before an import runs, that its error log can be written where it
// is asked for without harm: throws dravel::Error when `errorLogPath` names
// the data file itself (also through links), or when its folder is missing,
// is no folder or cannot be written.
void checkErrorLogPath(const std::string &dataFilePath, const std::string &errorLogPath);

} // namespace dravel
