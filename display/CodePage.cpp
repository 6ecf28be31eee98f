#include "CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace display {

namespace CodePage {

namespace {

struct IconvCloser
{
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle openConversion(const std::string &to, const std::string &from)
{
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("Unknown code page: " + (to == "UTF-8" ? from : to));
    return IconvHandle(cd);
}

// Length of the UTF-8 sequence that starts the input, or 1 when it is malformed, so that
// one unconvertible character turns into exactly one "?".
std::size_t sequenceLength(const unsigned char *in, std::size_t left)
{
    const unsigned char lead = in[0];
    std::size_t length = 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0)
        length = 4;
    if (length > left)
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((in[i] & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

// Every input character that the target cannot hold, or that is malformed, becomes one "?";
// `skipLength` tells how many input bytes that character takes.
template <typename SkipLength>
std::string convert(std::string_view text, const std::string &to, const std::string &from,
                    SkipLength skipLength)
{
    IconvHandle cd = openConversion(to, from);
    std::string out;
    out.reserve(text.size());
    char *in = const_cast<char *>(text.data()); // iconv's signature is not const-correct
    std::size_t inLeft = text.size();
    char buffer[256];
    bool flushed = false;
    while (!flushed) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result;
        if (inLeft > 0) {
            result = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        } else {
            // Lets a stateful code page return to its initial shift state.
            result = iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
            flushed = result != static_cast<std::size_t>(-1);
        }
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        if ((error == EILSEQ || error == EINVAL) && inLeft > 0) {
            const std::size_t skip =
                skipLength(reinterpret_cast<const unsigned char *>(in), inLeft);
            out += '?';
            in += skip;
            inLeft -= skip;
            continue;
        }
        throw std::system_error(error, std::generic_category(), "iconv");
    }
    return out;
}

} // namespace

void ensureKnown(const std::string &codePage)
{
    openConversion(codePage, "UTF-8");
}

std::string fromUtf8(std::string_view utf8, const std::string &codePage)
{
    return convert(utf8, codePage, "UTF-8", sequenceLength);
}

std::string toUtf8(std::string_view bytes, const std::string &codePage)
{
    return convert(bytes, "UTF-8", codePage,
                   [](const unsigned char *, std::size_t) { return std::size_t{1}; });
}

} // namespace CodePage

} // namespace display
