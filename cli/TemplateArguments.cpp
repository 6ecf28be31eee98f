/*
 * Applies command-line text to a loaded export template: finds masters and filter fields by name,
 * reads filter bounds and checks their ranges. applyFilter runs through most of it, splitting its
 * argument, looking up the master and then the field, and storing two typed bounds there.
 * convertTemplateBounds gives bounds that are still text the type of their field, and checkRanges
 * compares the pairs, so it belongs after both. checkTemplateFile needs only the file's bytes and
 * no template. Texts in Error are Windows-1252 here, those in UsageError are UTF-8, and new
 * messages must keep to that.
 */
#include "TemplateArguments.h"

#include "Options.h"

#include "db/CodePage.h"
#include "db/DateTime.h"
#include "db/Error.h"
#include "db/FieldType.h"
#include "model/TemplateFile.h"
#include "model/ValueText.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace dravel::cli {

namespace {

// Windows-1252 upper case: ASCII and the accented Latin-1 letters, so that
// "Dirección" and "DIRECCIÓN" name the same master.
char upper(char c)
{
    // Where plain char is signed, accented letters are negative and would miss the range, hence
    // the unsigned copy. Upper case lies 0x20 below: 0xF3 (ó) gives 0xD3 (Ó). 0xF7 is the division
    // sign, not a letter, and 0xFF (ÿ) stays out because 0xDF is ß, not its capital.
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
        return static_cast<char>(b - 0x20);
    return c;
}

bool sameIgnoringCase(const std::string &a, const std::string &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return upper(x) == upper(y); });
}

// The first of the ways of naming (exact table name, exact alias, the same
// without regard to letter case) that any candidate answers to decides;
// more than one candidate there makes the name ambiguous.
template <class Item>
Item *findByName(const std::vector<std::unique_ptr<Item>> &items, const std::string &name,
                 std::function<std::string(const Item &)> key,
                 std::function<std::string(const Item &)> alias, const std::string &what)
{
    // The order is the precedence. With a table CLIENTES and a table VENTAS whose alias is
    // "Clientes", the name "Clientes" fits VENTAS in the second way, and the third, which would
    // fit CLIENTES, is not reached. Empty aliases are skipped so that an empty name does not pick
    // an item that has no alias.
    const std::function<bool(const Item &)> ways[] = {
        [&](const Item &i) { return key(i) == name; },
        [&](const Item &i) { return !alias(i).empty() && alias(i) == name; },
        [&](const Item &i) { return sameIgnoringCase(key(i), name); },
        [&](const Item &i) { return !alias(i).empty() && sameIgnoringCase(alias(i), name); },
    };
    for (const auto &fits : ways) {
        std::vector<Item *> found;
        for (const auto &item : items)
            if (fits(*item))
                found.push_back(item.get());
        if (found.size() == 1)
            return found.front();
        // Two matches end the search at once: a looser way could not tell them apart, as it would
        // match them again.
        if (found.size() > 1) {
            std::string names;
            for (Item *item : found)
                names += (names.empty() ? "" : ", ") + key(*item);
            throw UsageError(win1252ToUtf8(name) + " puede ser " + what + " " + names +
                             "; use el nombre de la tabla");
        }
    }
    // Null means that nothing answers to the name; the callers turn it into an error that lists
    // the names there are.
    return nullptr;
}

// "CLIENTES (Clientes), VENTAS": the names a user can type.
template <class Item>
std::string namesThereAre(const std::vector<std::unique_ptr<Item>> &items,
                          std::function<std::string(const Item &)> key,
                          std::function<std::string(const Item &)> alias, const char *none)
{
    std::string names;
    for (const auto &item : items) {
        names += (names.empty() ? "" : ", ") + key(*item);
        if (!alias(*item).empty() && alias(*item) != key(*item))
            names += " (" + alias(*item) + ")";
    }
    return names.empty() ? none : win1252ToUtf8(names);
}

// The reference points into the master's own filter, so a bound written through it changes the
// template. The name is expected in Windows-1252, like the names it is compared with.
TFilterField &findFilterField(TExpMasterTable &master, const std::string &name)
{
    std::function<std::string(const TFilterField &)> key = [](const TFilterField &f) {
        return f.Field->Name;
    };
    std::function<std::string(const TFilterField &)> alias = [](const TFilterField &f) {
        return f.Alias;
    };
    auto &fields = master.Filter->FilterFields;
    if (TFilterField *field = findByName(fields, name, key, alias, "los campos de filtro"))
        return *field;
    throw UsageError("la tabla " + win1252ToUtf8(master.TableName) +
                     " no tiene el campo de filtro " + win1252ToUtf8(name) +
                     "; sus campos de filtro: " + namesThereAre(fields, key, alias, "ninguno"));
}

// A bound from the template file, read by the reader every window uses.
Value boundFromFile(const std::string &text, uint8_t type)
{
    std::optional<Value> bound = readBound(text, type);
    if (!bound)
        throw UsageError("valor no válido para el filtro: " + win1252ToUtf8(text));
    return *bound;
}

// A bound as the user types it: the same reader, and for numbers a "." is
// taken for the decimal separator as long as the text has no ",", since a
// command line is often typed the English way.
Value boundFromArgument(const std::string &text, uint8_t type)
{
    const bool number = type == ftFloat || type == ftBCD || type == ftFMTBcd;
    // The text as typed is tried first, so a "." the reader accepts keeps its meaning. If "1.5" is
    // refused, "1,5" is tried; "1.234,5" already has a "," and is never rewritten. When the second
    // try fails too, the call below reads the original text again, so the error shows what the
    // user typed.
    if (number && !readBound(text, type) && text.find(',') == std::string::npos) {
        std::string comma = text;
        for (char &c : comma)
            if (c == '.')
                c = ',';
        if (std::optional<Value> bound = readBound(comma, type))
            return *bound;
    }
    return boundFromFile(text, type);
}

} // namespace

// Each value may itself be a list: "A,,B" and "C" give A, B, C. Empty names are dropped; order,
// duplicates and spaces around a name are kept. Splitting before the conversion is sound because a
// "," byte never occurs inside a longer UTF-8 sequence.
std::vector<std::string> splitList(const std::vector<std::string> &values)
{
    std::vector<std::string> names;
    for (const std::string &value : values) {
        std::stringstream stream(value);
        std::string name;
        while (std::getline(stream, name, ','))
            if (!name.empty())
                names.push_back(utf8ToWin1252(name));
    }
    return names;
}

// Stops at the first problem. Name and Author only have to be present, even with nothing after the
// "="; the two dates must also parse.
void checkTemplateFile(const std::string &path)
{
    std::string notATemplate = "El fichero " + utf8ToWin1252(path) + " no es una plantilla: ";
    std::error_code error;
    // With an error_code this returns false instead of throwing when the path cannot be examined.
    if (std::filesystem::is_directory(path, error))
        throw Error(notATemplate + "es una carpeta");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    Lines lines = splitLines(bytes);
    // The escapes are á and í in Windows-1252, the code page the rest of the message is already
    // in.
    if (lines.empty())
        throw Error(notATemplate + "est\xE1 vac\xEDo");
    for (const char *key : {"Name", "Author", "CreationDate", "ModificationDate"}) {
        // As the reader looks: the first line whose text before its "=" is
        // the key, unindented.
        size_t line = 0;
        auto isKeyLine = [&](const std::string &text) {
            size_t equals = text.find('=');
            return equals != std::string::npos && equalsIgnoringCase(text.substr(0, equals), key);
        };
        while (line < lines.size() && !isKeyLine(lines[line]))
            ++line;
        if (line == lines.size())
            throw Error(notATemplate + "falta la clave " + key);
        // Only the first "=" separates, so a value may hold more of them.
        std::string value = lines[line].substr(lines[line].find('=') + 1);
        bool isDate = std::string_view(key).ends_with("Date");
        if (isDate && !parseDateTime(value))
            throw Error(notATemplate + "l\xEDnea " + std::to_string(line + 1) + ": " + key + "=" +
                        value + " no es una fecha y hora v\xE1lida (dd/mm/aaaa hh:mm:ss)");
    }
}

// Whether the master is selected plays no part, so a filter can be set on an unselected one. The
// reference is into tpl and lives no longer than that master does.
TExpMasterTable &findMaster(TExportTemplate &tpl, const std::string &name)
{
    std::function<std::string(const TExpMasterTable &)> key = [](const TExpMasterTable &m) {
        return m.TableName;
    };
    std::function<std::string(const TExpMasterTable &)> alias = [](const TExpMasterTable &m) {
        return m.Alias;
    };
    if (TExpMasterTable *master =
            findByName(tpl.MasterTables, name, key, alias, "las tablas maestras"))
        return *master;
    throw UsageError(
        "la plantilla no tiene la tabla maestra " + win1252ToUtf8(name) +
        "; sus tablas maestras: " + namesThereAre(tpl.MasterTables, key, alias, "ninguna"));
}

// Bounds that are empty or already typed stay as they are. Unselected masters are converted too,
// so an unreadable bound there also throws UsageError.
void convertTemplateBounds(TExportTemplate &tpl)
{
    for (auto &master : tpl.MasterTables) {
        for (auto &field : master->Filter->FilterFields) {
            for (Value *bound : {&field->Min, &field->Max}) {
                if (bound->kind() == Value::Kind::Text && !bound->textValue().empty())
                    *bound = boundFromFile(bound->textValue(), field->Field->Type);
            }
        }
    }
}

void applyFilter(TExportTemplate &tpl, const std::string &argument)
{
    std::string text = utf8ToWin1252(argument);
    // "Ventas.2.TOTAL=10..20" has eq 14, dot 8 and range 17: master "Ventas.2", field "TOTAL",
    // bounds "10" and "20". Without "=", dot and range are set to npos directly, since npos + 1
    // wraps to 0 and would start the search at the beginning.
    size_t eq = text.find('=');
    // Field names hold no ".", aliases of masters may.
    size_t dot = eq == std::string::npos ? eq : text.rfind('.', eq);
    // The first ".." after the "=" ends the minimum, so single dots may stand in a number:
    // "1.5..2.5" splits into 1.5 and 2.5.
    size_t range = eq == std::string::npos ? eq : text.find("..", eq + 1);
    if (dot == std::string::npos || eq == std::string::npos || range == std::string::npos)
        throw UsageError("filtro no válido (MAESTRA.CAMPO=MIN..MAX): " + argument);
    TExpMasterTable &master = findMaster(tpl, text.substr(0, dot));
    TFilterField &field = findFilterField(master, text.substr(dot + 1, eq - dot - 1));
    // Both bounds are replaced together, so a later filter on the same field overrides the earlier
    // one entirely.
    field.Min = boundFromArgument(text.substr(eq + 1, range - eq - 1), field.Field->Type);
    field.Max = boundFromArgument(text.substr(range + 2), field.Field->Type);
}

// Selected is read as it stands at this call, so the selection has to be final by then. The first
// reversed pair throws; those after it are not reported.
void checkRanges(const TExportTemplate &tpl)
{
    for (const auto &master : tpl.MasterTables) {
        if (!master->Selected)
            continue;
        for (const auto &field : master->Filter->FilterFields) {
            if (boundsReversed(field->Min, field->Max, field->Field->Type))
                throw UsageError("el filtro " + win1252ToUtf8(field->DisplayName()) + " de " +
                                 win1252ToUtf8(master->DisplayName()) + " va de " +
                                 win1252ToUtf8(valueToText(field->Min)) + " a " +
                                 win1252ToUtf8(valueToText(field->Max)) +
                                 ": el mínimo está por encima del máximo");
        }
    }
}

} // namespace dravel::cli
