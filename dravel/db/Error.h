#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravel {

// The one exception class of the project. Its message is shown to the user
// as it stands (Windows-1252 bytes, like every text of the model).
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string &message, std::vector<intptr_t> serverCodes = {})
        : std::runtime_error(message), m_serverCodes(std::move(serverCodes))
    {
    }

    // The server's error codes, in the order of its status vector; empty for
    // failures of our own.
    const std::vector<intptr_t> &serverCodes() const { return m_serverCodes; }
    // A statement that refers to a row another table lacks (or is still
    // referred to): it may succeed once the other rows are there.
    bool isForeignKeyViolation() const;

private:
    std::vector<intptr_t> m_serverCodes;
};

} // namespace dravel
