#include "CodePage.h"

#include "Error.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace dravel {

namespace {

class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw Error(std::string("No se puede convertir de ") + from + " a " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts the whole input. Where the input stops the conversion,
    // `stuck(in, left, out)` appends what stands for it and returns how many
    // input bytes that was; the scan goes on after them.
    template <class Stuck> std::string convert(std::string_view input, Stuck stuck)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.resize(input.size() * 2 + 16);
        char *in = const_cast<char *>(input.data());
        size_t inLeft = input.size();
        size_t done = 0;
        while (inLeft > 0) {
            char *outPtr = out.data() + done;
            size_t outLeft = out.size() - done;
            size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            done = out.size() - outLeft;
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else if (errno == EILSEQ || errno == EINVAL) {
                out.resize(done);
                size_t step = stuck(in, inLeft, out);
                done = out.size();
                out.resize(std::max(out.size() * 2, done + inLeft * 2 + 16));
                in += step;
                inLeft -= step;
            } else {
                throw Error("Error de conversi\xF3n de texto");
            }
        }
        out.resize(done);
        return out;
    }

    // What one "?" stands for when UTF-8 input stops the conversion: a whole
    // well-formed character that the target cannot hold, or else the one
    // invalid byte, so that the byte after it (a quote, say) is read as
    // itself.
    static size_t utf8CharacterLength(const char *p, size_t left)
    {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
        auto continuation = [&](size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
            return i < left && byte(i) >= low && byte(i) <= high;
        };
        unsigned char c = byte(0);
        if (c >= 0xC2 && c <= 0xDF)
            return continuation(1) ? 2 : 1;
        if (c >= 0xE0 && c <= 0xEF) {
            unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
            unsigned char high = c == 0xED ? 0x9F : 0xBF;
            return continuation(1, low, high) && continuation(2) ? 3 : 1;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            unsigned char low = c == 0xF0 ? 0x90 : 0x80;
            unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
            return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 1;
        }
        return 1;
    }

private:
    iconv_t m_cd;
};

bool isAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

// Five bytes have no character in Windows-1252, yet a WIN1252 column holds
// them like any other. As Windows itself does, they stand for the C1 control
// of the same number (U+0081...), so that they travel there and back.
bool unassignedWin1252(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

std::string toWin1252(std::string_view utf8, bool *exact)
{
    if (isAscii(utf8))
        return std::string(utf8);
    thread_local Converter converter("WINDOWS-1252", "UTF-8");
    return converter.convert(utf8, [&](const char *in, size_t left, std::string &out) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
        if (left >= 2 && byte(0) == 0xC2 && unassignedWin1252(byte(1))) {
            out += static_cast<char>(byte(1));
            return size_t(2);
        }
        if (exact)
            *exact = false;
        out += '?';
        return Converter::utf8CharacterLength(in, left);
    });
}

std::string utf8ToWin1252(std::string_view utf8)
{
    return toWin1252(utf8, nullptr);
}

std::optional<std::string> utf8ToWin1252Exactly(std::string_view utf8)
{
    bool exact = true;
    std::string text = toWin1252(utf8, &exact);
    if (!exact)
        return std::nullopt;
    return text;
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
    throw Error("Juego de caracteres no soportado (" + std::to_string(id) + ")");
}

std::optional<std::string> strictIconv(std::string_view input, unsigned id, bool toUtf8)
{
    std::string name = iconvName(id);
    Converter converter(toUtf8 ? "UTF-8" : name.c_str(), toUtf8 ? name.c_str() : "UTF-8");
    bool exact = true;
    std::string out = converter.convert(input, [&](const char *, size_t, std::string &) {
        exact = false;
        return size_t(1);
    });
    if (!exact)
        return std::nullopt;
    return out;
}

bool byteCharset(unsigned id)
{
    return id == charset::win1252 || id == charset::none || id == charset::ascii;
}

} // namespace

std::string columnTextToUtf8(std::string_view bytes, unsigned id)
{
    if (id == charset::utf8 || id == charset::unicodeFss || id == charset::octets)
        return std::string(bytes);
    if (byteCharset(id))
        return win1252ToUtf8(bytes);
    if (isAscii(bytes))
        return std::string(bytes);
    std::optional<std::string> text = strictIconv(bytes, id, true);
    if (!text)
        throw Error("Texto no válido en el juego de caracteres "_w + iconvName(id));
    return *text;
}

std::optional<std::string> utf8ToColumnText(std::string_view utf8, unsigned id)
{
    if (id == charset::utf8 || id == charset::unicodeFss || id == charset::octets)
        return std::string(utf8);
    if (byteCharset(id))
        return utf8ToWin1252Exactly(utf8);
    if (isAscii(utf8))
        return std::string(utf8);
    return strictIconv(utf8, id, false);
}

std::string win1252ToUtf8(std::string_view win1252)
{
    if (isAscii(win1252))
        return std::string(win1252);
    thread_local Converter converter("UTF-8", "WINDOWS-1252");
    return converter.convert(win1252, [](const char *in, size_t, std::string &out) {
        auto byte = static_cast<unsigned char>(in[0]);
        if (unassignedWin1252(byte)) {
            out += '\xC2';
            out += static_cast<char>(byte);
        } else {
            out += '?'; // no other byte stops the conversion
        }
        return size_t(1);
    });
}

} // namespace dravel
