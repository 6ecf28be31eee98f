#include "CodePage.h"

#include "Error.h"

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

    // Converts the whole input; a character the target cannot hold becomes
    // one `substitute`, an invalid input sequence one per byte, and the scan
    // goes on.
    std::string convert(std::string_view input, char substitute, size_t invalidStep)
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
                if (done == out.size())
                    out.resize(out.size() * 2);
                out[done++] = substitute;
                size_t step = invalidStep == 1 ? 1 : utf8CharacterLength(in, inLeft);
                in += step;
                inLeft -= step;
            } else {
                throw Error("Error de conversi\xF3n de texto");
            }
        }
        out.resize(done);
        return out;
    }

private:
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

std::string utf8ToWin1252(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    thread_local Converter converter("WINDOWS-1252", "UTF-8");
    return converter.convert(utf8, '?', 0);
}

std::string win1252ToUtf8(std::string_view win1252)
{
    if (isAscii(win1252))
        return std::string(win1252);
    // Five bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) have no character in
    // Windows-1252; they become "?".
    thread_local Converter converter("UTF-8", "WINDOWS-1252");
    return converter.convert(win1252, '?', 1);
}

} // namespace dravel
