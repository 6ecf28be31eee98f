#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class TExportTemplate;

// The pieces of the template file reader and writer. The file is lines of
// section heads ("[Fields]"), key lines ("Name=value") and field heads
// ("[Field_0]"), indented with TABs that the reader does not need. Heads and
// keys are matched without regard to letter case.
using Lines = std::vector<std::string>;

// `level` TAB characters.
std::string Indent(int level);

// The text after the first "=" of the first line whose text before it is
// `key` (letter case ignored); empty when there is no such line. Lines are
// taken as they are, so an indented line never matches.
std::string keyValue(const Lines &lines, std::string_view key);

// The lines between "[name]" and the following "[Endname]" (whole lines,
// letter case ignored), trimmed when asked; nullopt when either head is
// missing or the end head is the first line. With `remove`, the section and
// its two heads are deleted from `lines`.
std::optional<Lines> ExtractSection(const std::string &name, Lines &lines, bool trim, bool remove);
// Cut the first master or slave block (from "TableName=X" up to its
// "EndMasterTable=X" / "EndSlaveTable=X") out of a section; nullopt when
// the first one has no matching end line.
std::optional<Lines> ExtractMasterBlock(Lines &section);
std::optional<Lines> ExtractSlaveBlock(Lines &section);
// Fills `block` with the lines after the next field head at or after
// `position`; returns where the following field head is, or lines.size().
size_t ReadFieldBlock(const Lines &lines, size_t position, Lines &block);
// Whether a field head follows `position`: lines after the last field of a
// block are not a field.
bool hasFieldBlock(const Lines &lines, size_t position);

// The lines of a file's bytes: a UTF-8 or UTF-16 byte-order mark is decoded
// into Windows-1252, anything else is taken as Windows-1252; lines end with
// CR LF, CR or LF.
Lines splitLines(std::string_view bytes);
// Every line followed by CR LF.
std::string joinLines(const Lines &lines);

// The whole file as BuildLines writes it, with `now` as the modification
// date (and as the creation date when the template has none).
Lines buildTemplateLines(const TExportTemplate &tpl, int level, double now);
std::string templateFileText(const TExportTemplate &tpl, double now);
// Reads a file's bytes into `tpl` as Load does, without touching the disk;
// returns the number of lines. Throws dravel::Error for a date that does not
// read.
int readTemplateText(TExportTemplate &tpl, std::string_view bytes);

// "Key=value" at `level`. Throws dravel::Error when the value holds a line
// break, which would split the line and change what the file says.
std::string keyLine(int level, std::string_view key, std::string_view value);

} // namespace dravel
