#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dravel::test {

// A file's bytes as they are; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `bytes` as they are over whatever `path` held.
inline void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A template of one master, CLIENTES (CODIGO, its key, and NOMBRE), with no
// filter and no slaves.
inline const char *const clientesTemplate =
    "[Import/Export Template ::Velmor::]\r\nName=t\r\nAuthor=a\r\n"
    "CreationDate=01/01/2024 00:00:00\r\nModificationDate=01/01/2024 00:00:00\r\n"
    "[MasterTables]\r\n\tTableName=CLIENTES\r\n\tAlias=\r\n\t[Fields]\r\n"
    "\t[Field_0]\r\n\tName=CODIGO\r\n\tType=3\r\n\tPrimaryKey=1\r\n"
    "\t[Field_1]\r\n\tName=NOMBRE\r\n\tType=24\r\n\tPrimaryKey=0\r\n"
    "\t[Filter]\r\n\t[EndFilter]\r\n\t[SlaveTables]\r\n\t[EndSlaveTables]\r\n"
    "\tEndMasterTable=CLIENTES\r\n[EndMasterTables]\r\n";

} // namespace dravel::test
