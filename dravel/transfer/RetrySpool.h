#pragma once

#include "DataFileReader.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace dravel {

class Error;

// Statements an import keeps for another pass, each with the message of its
// last failure, in an unnamed temporary file: a file whose every statement
// waits for another costs disk, not memory.
class RetrySpool
{
public:
    RetrySpool();
    ~RetrySpool();
    RetrySpool(const RetrySpool &) = delete;
    RetrySpool &operator=(const RetrySpool &) = delete;

    void add(const FileStatement &statement, const std::string &message);
    int64_t count() const { return m_count; }

    // Runs the kept statements again, pass after pass while a pass runs at
    // least one of them. `run` executes a statement and throws dravel::Error
    // when it fails; one that fails on a foreign key again waits for the next
    // pass, any other failure goes to `failed` at once. When a pass runs none,
    // those left go to `failed` with their last message, in file order.
    // `pass` hears of each pass (its number from 1 and its statements).
    struct Handlers
    {
        std::function<void(const FileStatement &)> run;
        std::function<void(const FileStatement &, const std::string &message)> failed;
        std::function<void(int pass, int64_t count)> pass;
    };
    // Throws dravel::Error when the temporary file cannot be written or read.
    void runPasses(const Handlers &handlers);

private:
    // Reads the next record; false at the end.
    bool read(FileStatement &statement, std::string &message);
    void rewind();
    void clear();

    std::FILE *m_file = nullptr;
    int64_t m_count = 0;
};

} // namespace dravel
