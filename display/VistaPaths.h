#pragma once

#include <string>
#include <string_view>

namespace display {

// Environment variable that names the all-users data folder in place of the built-in one;
// tests and installations without write access to the default point it elsewhere.
inline constexpr char dataDirEnvironmentVariable[] = "DISPLAY_DATA_DIR";

// The standard folders of this system, looked up once. Only CommonAppData is used by the
// display tool: it holds "DEC.ini" and "display.log" for every user of the machine.
class TVistaPaths
{
public:
    // Looks the folders up and creates the all-users data folder when it is missing. A
    // folder that cannot be had is left empty; nothing is thrown.
    TVistaPaths();

    const std::string &GetCommonAppData() const { return CommonAppData; }

    // CommonAppData followed by SubFolder.
    std::string dataFolder() const;
    // A file of the data folder. With no data folder the bare name is returned, so the file
    // lands in the working folder instead of the root of the file system.
    std::string dataFilePath(std::string_view fileName) const;

    std::string SubFolder;
    std::string UserAppData;
    std::string CommonAppData;
    std::string MyDocuments;
    std::string CommonDocuments;
};

// The program's single instance, made on the first call and kept until the program ends.
TVistaPaths &GetVistaPaths();

} // namespace display
