/*
 * Owns iconv descriptors and runs them one call at a time. step reports why iconv stopped, so that
 * its caller can go on, replace the input it stopped at, or finish. Descriptors hold conversion
 * state, so forThread keeps a separate set for each thread.
 */
#include "Converter.h"

#include "codepage/UnknownCodePage.h"

#include <cerrno>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

namespace codepage {

Converter::Converter(const std::string &to, const std::string &from, bool shiftStates)
    : m_cd(iconv_open(to.c_str(), from.c_str())), m_shiftStates(shiftStates)
{
    // Throwing here means the destructor never runs, so the invalid descriptor is not closed.
    if (m_cd == reinterpret_cast<iconv_t>(-1))
        throw UnknownCodePage(from, to);
}

Converter::~Converter()
{
    iconv_close(m_cd);
}

Converter &Converter::forThread(const std::string &to, const std::string &from)
{
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Converter>> opened;
    auto key = std::make_pair(to, from);
    auto found = opened.find(key);
    // A pair that cannot be opened throws before it is stored, so it is tried again next time.
    if (found == opened.end())
        found = opened.emplace(std::move(key), std::make_unique<Converter>(to, from)).first;
    return *found->second;
}

// A null in writes out any pending shift state. done counts the bytes of out already filled: with
// 8 bytes, 5 done and 2 written, it becomes 7.
Converter::Step Converter::step(const char **in, std::size_t *inLeft, std::string &out,
                                std::size_t &done)
{
    char *outPtr = out.data() + done;
    std::size_t outLeft = out.size() - done;
    // iconv's signature predates const: it reads the input, never writes it.
    const std::size_t rc = in ? iconv(m_cd, const_cast<char **>(in), inLeft, &outPtr, &outLeft)
                              : iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
    // Saved at once, before another call can change it.
    const int error = errno;
    done = out.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1))
        return Step::Done;
    // iconv has advanced in past what it converted, so the caller just calls again. out must not
    // be empty, as doubling zero gives no room.
    if (error == E2BIG) {
        out.resize(out.size() * 2);
        return Step::Full;
    }
    // The input at *in is invalid, cut short or has no counterpart in the target; the caller
    // decides what replaces it.
    if ((error == EILSEQ || error == EINVAL) && in && *inLeft > 0)
        return Step::Stuck;
    throw std::system_error(error, std::generic_category(), "iconv");
}

} // namespace codepage
