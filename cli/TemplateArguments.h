#pragma once

#include "model/ExportTemplate.h"

#include <string>
#include <vector>

namespace dravel::cli {

// What the export's command line says about its template: which file, which
// masters, which bounds. Names and texts given here are UTF-8 as typed;
// names returned are Windows-1252 like the model's.

// Comma-separated lists of names, all values of a repeatable option.
std::vector<std::string> splitList(const std::vector<std::string> &values);

// Throws dravel::Error "El fichero X no es una plantilla: ..." naming the
// missing or bad key and its line, before the file is loaded.
void checkTemplateFile(const std::string &path);

// The master a user names: its table name or its alias, letter case
// ignored (exact spellings first). Throws UsageError listing the masters
// there are, or naming those a name fits when it fits more than one.
TExpMasterTable &findMaster(TExportTemplate &tpl, const std::string &name);

// Bounds read from the template file are texts in the regional form; the
// SQL needs them as the field's kind, as the window's editors give them.
void convertTemplateBounds(TExportTemplate &tpl);
// "MASTER.FIELD=MIN..MAX": sets the range of one filter field, named by its
// column or its alias (letter case ignored). Throws UsageError.
void applyFilter(TExportTemplate &tpl, const std::string &argument);
// Throws UsageError for a filter field of a selected master whose minimum
// lies above its maximum: numbers, dates and Booleans by value, texts only
// when they are out of order however the column's collation weighs letter
// case and accents (boundsReversed).
void checkRanges(const TExportTemplate &tpl);

} // namespace dravel::cli
