#pragma once

#include <cstddef>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

namespace codepage {

// What stands in the output for a place where the input stops iconv: up to
// two bytes, and how many input bytes they replace. No replacement at all
// gives the conversion up.
struct Replacement
{
    char bytes[2];
    std::size_t size;
    std::size_t consumed;
};

// One iconv conversion, opened once and used for text after text.
class Converter
{
public:
    // Throws UnknownCodePage when iconv has no such conversion. Without
    // `shiftStates` (both sides known to have none, as UTF-8 and
    // Windows-1252), a conversion skips the call of iconv that ends a text
    // in the initial shift state (a quarter of the time of a short text).
    Converter(const std::string &to, const std::string &from, bool shiftStates = true);
    ~Converter();
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // The conversion from `from` to `to`, opened by the calling thread the
    // first time it asks: opening costs more than converting a short text,
    // and the model converts every value it reads.
    static Converter &forThread(const std::string &to, const std::string &from);

    // Converts the whole input. Where the input stops the conversion,
    // `replace(in, left)` says what stands for it; the scan goes on after the
    // bytes it replaced, or stops with nothing when it replaced none. Throws
    // std::system_error when iconv fails in any other way.
    template <class Replace>
    std::optional<std::string> convert(std::string_view input, Replace replace);

private:
    enum class Step
    {
        Done,  // all the input read, or the shift state reset
        Stuck, // the input stopped iconv at `*in`
        Full,  // the output was full, and is now larger
    };
    // One call of iconv, writing at `done` in `out`; a null `in` returns to
    // the initial shift state.
    Step step(const char **in, std::size_t *inLeft, std::string &out, std::size_t &done);

    iconv_t m_cd;
    bool m_shiftStates;
};

template <class Replace>
std::optional<std::string> Converter::convert(std::string_view input, Replace replace)
{
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(input.size() * 2 + 16, '\0');
    std::size_t done = 0;
    const char *in = input.data();
    std::size_t inLeft = input.size();
    // After the input, a stateful code page may still owe the bytes that
    // return it to its initial shift state.
    for (bool flushed = false; !flushed;) {
        const bool flushing = inLeft == 0;
        if (flushing && !m_shiftStates)
            break;
        const Step result = step(flushing ? nullptr : &in, &inLeft, out, done);
        if (result == Step::Done) {
            flushed = flushing;
        } else if (result == Step::Stuck) {
            const Replacement r = replace(reinterpret_cast<const unsigned char *>(in), inLeft);
            if (r.consumed == 0)
                return std::nullopt;
            if (out.size() - done < r.size)
                out.resize(out.size() * 2);
            out.replace(done, r.size, r.bytes, r.size);
            done += r.size;
            in += r.consumed;
            inLeft -= r.consumed;
        }
    }
    out.resize(done);
    return out;
}

} // namespace codepage
