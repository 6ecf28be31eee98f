#pragma once

#include <stdexcept>
#include <string>

namespace dravel {

// The one exception class of the project. Its message is shown to the user
// as it stands (Windows-1252 bytes, like every text of the model).
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string &message) : std::runtime_error(message) {}
};

} // namespace dravel
