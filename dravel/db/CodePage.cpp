#include "CodePage.h"

#include "Error.h"

#include "codepage/CodePage.h"
#include "codepage/Utf8Locale.h"

#include <algorithm>
#include <cstring>
#include <langinfo.h>
#include <system_error>

namespace dravel {

namespace {

// The code-page library's failures reach the callers of this layer as its
// one error class, in its own words.
template <class Convert> auto asDravelError(Convert convert) -> decltype(convert())
{
    try {
        return convert();
    } catch (const codepage::UnknownCodePage &unknown) {
        throw Error(unknown.what());
    } catch (const std::system_error &) {
        // The accented letter is given as its Windows-1252 byte because Error messages are in that
        // code page, while this source is UTF-8.
        throw Error("Error de conversi\xF3n de texto");
    }
}

bool isAscii(std::string_view text)
{
    // Where char is signed, a byte such as 0xE9 is negative and would pass as below 0x80 without
    // the cast. Empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string utf8ToWin1252(std::string_view utf8)
{
    return asDravelError([&] { return codepage::utf8ToWin1252(utf8); });
}

std::optional<std::string> utf8ToWin1252Exactly(std::string_view utf8)
{
    return asDravelError([&] { return codepage::utf8ToWin1252Exactly(utf8); });
}

std::string win1252ToUtf8(std::string_view win1252)
{
    return asDravelError([&] { return codepage::win1252ToUtf8(win1252); });
}

namespace {

// iconv's name of a Firebird character set beyond the ones read natively.
std::string iconvName(unsigned id)
{
    struct Name
    {
        unsigned id;
        const char *name;
    };
    static const Name names[] = {
        {5, "SHIFT_JIS"},    {6, "EUC-JP"},      {10, "CP437"},      {11, "CP850"},
        {12, "CP865"},       {13, "CP860"},      {14, "CP863"},      {21, "ISO-8859-1"},
        {22, "ISO-8859-2"},  {23, "ISO-8859-3"}, {34, "ISO-8859-4"}, {35, "ISO-8859-5"},
        {36, "ISO-8859-6"},  {37, "ISO-8859-7"}, {38, "ISO-8859-8"}, {39, "ISO-8859-9"},
        {40, "ISO-8859-13"}, {45, "CP852"},      {46, "CP857"},      {47, "CP861"},
        {48, "CP862"},       {49, "CP864"},      {50, "CP866"},      {51, "CP1250"},
        {52, "CP1251"},      {54, "CP1253"},     {55, "CP1254"},     {56, "CP1255"},
        {57, "CP1256"},      {58, "CP1257"},     {63, "KOI8-R"},     {64, "KOI8-U"},
        {65, "CP1258"},      {67, "GBK"},        {68, "CP943C"},     {69, "GB18030"},
    };
    for (const Name &n : names)
        if (n.id == id)
            return n.name;
    // Reached only for text with a non-ASCII character: with an id outside the table, such as 66,
    // plain ASCII still converts.
    throw Error("Juego de caracteres no soportado (" + std::to_string(id) + ")");
}

bool byteCharset(unsigned id)
{
    // NONE and ASCII columns may hold bytes above 0x7F; read as Windows-1252, byte 0x80 becomes
    // the euro sign instead of an error.
    return id == charset::win1252 || id == charset::none || id == charset::ascii;
}

bool unchangedCharset(unsigned id)
{
    return id == charset::utf8 || id == charset::unicodeFss || id == charset::octets;
}

} // namespace

std::string columnTextToUtf8(std::string_view bytes, unsigned id)
{
    if (unchangedCharset(id))
        return std::string(bytes);
    if (byteCharset(id))
        return win1252ToUtf8(bytes);
    // Plain ASCII, the common case, is taken to read the same in every set
    // of the table.
    if (isAscii(bytes))
        return std::string(bytes);
    const std::string name = iconvName(id);
    std::optional<std::string> text =
        asDravelError([&] { return codepage::toUtf8Exactly(bytes, name); });
    if (!text)
        throw Error("Texto no válido en el juego de caracteres "_w + name);
    return *text;
}

std::optional<std::string> utf8ToColumnText(std::string_view utf8, unsigned id)
{
    if (unchangedCharset(id))
        return std::string(utf8);
    // The exact conversion returns nothing for a character without a byte, where utf8ToWin1252
    // would put "?" into the stored value.
    if (byteCharset(id))
        return utf8ToWin1252Exactly(utf8);
    if (isAscii(utf8))
        return std::string(utf8);
    const std::string name = iconvName(id);
    return asDravelError([&] { return codepage::fromUtf8Exactly(utf8, name); });
}

std::string systemErrorText(int error)
{
    const std::string text = std::strerror(error);
    if (isAscii(text))
        return text;
    try {
        const std::string codeSet = nl_langinfo(CODESET);
        return codepage::utf8ToWin1252(codeSet == "UTF-8" ? text : codepage::toUtf8(text, codeSet));
    } catch (const std::exception &) {
        return "error " + std::to_string(error);
    }
}

void useUtf8Locale()
{
    codepage::useUtf8Locale();
}

} // namespace dravel
