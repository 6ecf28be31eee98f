#pragma once

#include <stdexcept>
#include <string>

namespace codepage {

// iconv knows no conversion between the two code pages (one of the names is
// not a code page it has). The message is the one the user reads.
class UnknownCodePage : public std::invalid_argument
{
public:
    UnknownCodePage(const std::string &from, const std::string &to)
        : std::invalid_argument("No se puede convertir de " + from + " a " + to)
    {
    }
};

} // namespace codepage
