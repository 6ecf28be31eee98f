#pragma once

#include "db/Value.h"

#include <string>

namespace dravel {

// Every single quote doubled.
std::string DoubleQuotes(const std::string &text);
// The SQL literal of a value as the data file carries it: NULL, or the
// value's text between single quotes. Numbers are written so that they read
// back as the same value; date-times as mm/dd/yyyy, hh:mm:ss.zzz or both.
std::string FormatValue(const Value &value);
// The text inside the quotes (empty for NULL).
std::string literalText(const Value &value);

} // namespace dravel
