#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace display {

// "display.log": one line per failure of the serial link, kept for the people who service
// the display, so the file is only ever added to.
namespace DisplayLog {

// "dd/mm/yyyy hh:mm:ss | message", then " | code" when a system error code is given; local
// time, no line end. Text in and out is UTF-8.
std::string formatLine(std::chrono::system_clock::time_point when, std::string_view message,
                       std::optional<int> code = std::nullopt);

// Adds one line, ended by CR LF, in Windows-1252, creating the file when it is missing.
// Throws DisplayError when the file cannot be written.
void append(const std::string &path, std::string_view utf8Line);

} // namespace DisplayLog

} // namespace display
