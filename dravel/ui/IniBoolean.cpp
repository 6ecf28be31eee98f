/*
 * Reads and writes Booleans through one table of word pairs. Reading looks the text up in it;
 * writing finds the pair the previous text belongs to, takes that pair's word for the new value
 * and gives it the previous text's letter case.
 */
#include "IniBoolean.h"

namespace dravel {

namespace {

struct Form
{
    const char *yes;
    const char *no;
};

constexpr Form forms[] = {{"1", "0"}, {"true", "false"}, {"yes", "no"}};

// The word in the letter case of `model`: all capitals, a capital initial
// or all small letters.
QString inCaseOf(const QString &word, const QString &model)
{
    // "TRUE" gives "FALSE" and "True" gives "False"; a mixed "tRUE" falls through to small
    // letters. Digits have no case and pass unchanged.
    if (model.size() > 1 && model == model.toUpper())
        return word.toUpper();
    if (!model.isEmpty() && model[0].isUpper())
        return word.left(1).toUpper() + word.mid(1);
    return word;
}

} // namespace

std::optional<bool> readIniBoolean(const QString &text)
{
    const QString word = text.trimmed();
    for (const Form &form : forms) {
        if (word.compare(QLatin1String(form.yes), Qt::CaseInsensitive) == 0)
            return true;
        if (word.compare(QLatin1String(form.no), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

QString writeIniBoolean(bool value, const QString &previous)
{
    const QString word = previous.trimmed();
    for (const Form &form : forms) {
        if (word.compare(QLatin1String(form.yes), Qt::CaseInsensitive) == 0 ||
            word.compare(QLatin1String(form.no), Qt::CaseInsensitive) == 0)
            return inCaseOf(QLatin1String(value ? form.yes : form.no), word);
    }
    return QLatin1String(value ? "true" : "false");
}

} // namespace dravel
