#pragma once

#include "db/Connection.h"

#include "db/Value.h"

#include <filesystem>
#include <ostream>
#include <initializer_list>
#include <string>
#include <vector>

namespace dravel {
// Readable values in test failures.
void PrintTo(const Value &value, std::ostream *out);
} // namespace dravel

namespace dravel::test {

// A folder of its own, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path file(const std::string &name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A fresh database in a temporary folder: embedded by default, or on the
// private test server when `overServer` is set (see serverAddress()).
class TempDatabase
{
public:
    explicit TempDatabase(std::initializer_list<std::string> ddl = {}, bool overServer = false,
                          const std::string &defaultCharacterSet = "UTF8");
    ~TempDatabase();

    // The name to open it by: a plain path, or host/port:path.
    const std::string &name() const { return m_name; }
    const TempDir &dir() const { return m_dir; }
    db::Connection &connection() { return m_connection; }
    // Runs each statement (Windows-1252) in its own committed transaction.
    void exec(const std::vector<std::string> &statements);
    void exec(const std::string &statement) { exec(std::vector<std::string>{statement}); }
    // The values of the first column of a query, as texts (NULL as "<null>").
    std::vector<std::string> column(const std::string &select);

private:
    TempDir m_dir;
    std::string m_name;
    db::Connection m_connection;
};

// Runs each statement (Windows-1252) in its own committed transaction.
void execute(db::Connection &connection, const std::vector<std::string> &statements);

// "127.0.0.1/<port>" of the private server that scripts/test starts, from
// DRAVEL_TEST_SERVER; empty when no server runs: those tests skip, or fail when CI is set.
std::string serverAddress();

} // namespace dravel::test
