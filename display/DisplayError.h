#pragma once

#include <stdexcept>

namespace display {

// Failures that leave the display tool's core; the window shows their message.
class DisplayError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace display
