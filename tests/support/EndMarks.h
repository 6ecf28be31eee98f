#pragma once

#include <string>

namespace dravel::test {

// A data file's text without the marks of its length (" -- dravel-..." after
// the ";" of its first and last statements), for tests about the statements.
inline std::string withoutEndMarks(const std::string &text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        size_t mark = line.rfind("; -- dravel-");
        if (mark != std::string::npos && line.find('\'', mark) == std::string::npos) {
            size_t lineBreak = line.find_first_of("\r\n", mark);
            line = line.substr(0, mark + 1) +
                   (lineBreak == std::string::npos ? "" : line.substr(lineBreak));
        }
        out += line;
        start = end;
    }
    return out;
}

} // namespace dravel::test
