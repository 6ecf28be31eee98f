/*
 * Writes and recognises the marks that show whether a data file is complete, and gives the final
 * verdict on it. WholenessCheck is fed along two paths: addBytes() takes the raw bytes for the
 * SHA-256 sum, and addStatement() takes each statement's text to count it and pick out its mark.
 * finish() then compares the counts and the sum with what the marks announced. It closes the
 * digest, so it comes last and only once; DataFileReader keeps its result for later calls.
 */
#include "EndMark.h"

#include "db/CodePage.h"
#include "db/Error.h"

#include <algorithm>
#include <cctype>
#include <openssl/evp.h>

namespace dravel {

namespace {

constexpr std::string_view markStart = " -- dravel-";
constexpr std::string_view headerStart = " -- dravel-marca 1: ";
constexpr std::string_view trailerStart = " -- dravel-fin 1: ";
constexpr std::string_view statementsWord = " sentencias";
constexpr std::string_view hashWord = ", sha256 ";
// Longer than any last mark with its line break.
constexpr size_t tailSize = 256;

// Reads the digits at the start of `text` into `n`; false when there are none.
bool readCount(std::string_view &text, int64_t &n)
{
    // Stopping at 18 digits keeps `n` within int64_t. A 19th digit stays in `text`, so the word
    // expected next does not match and the mark is not accepted.
    size_t digits = 0;
    n = 0;
    while (digits < text.size() && digits < 18 &&
           std::isdigit(static_cast<unsigned char>(text[digits])))
        n = n * 10 + (text[digits++] - '0');
    text.remove_prefix(digits);
    return digits > 0;
}

bool take(std::string_view &text, std::string_view word)
{
    if (!text.starts_with(word))
        return false;
    text.remove_prefix(word.size());
    return true;
}

// Accepts just what Sha256::hex() produces: 32 bytes as 64 lower-case digits.
bool isHex(std::string_view text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The mark itself, from its blank on: parsed, or Damaged.
FoundMark parseMark(std::string_view mark)
{
    // The length covers everything from the blank to the end of the text, whether or not the mark
    // can be parsed.
    FoundMark found;
    found.length = mark.size();
    std::string_view rest = mark;
    if (take(rest, headerStart)) {
        if (readCount(rest, found.statements) && take(rest, statementsWord) && rest.empty())
            found.kind = FoundMark::Kind::Header;
    } else if (take(rest, trailerStart)) {
        if (readCount(rest, found.statements) && take(rest, statementsWord) &&
            take(rest, hashWord) && isHex(rest)) {
            found.kind = FoundMark::Kind::Trailer;
            found.sha256 = std::string(rest);
        }
    }
    return found;
}

std::string_view withoutLineBreak(std::string_view text)
{
    // CR LF is tested first, or its CR would be left behind. At most one break is removed.
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n') || text.ends_with('\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// headerMark(3) gives " -- dravel-marca 1: 3 sentencias", to stand right after a statement's ";".
std::string headerMark(int64_t statements)
{
    return std::string(headerStart) + std::to_string(statements) + std::string(statementsWord);
}

std::string trailerMark(int64_t statements, const std::string &sha256Hex)
{
    return std::string(trailerStart) + std::to_string(statements) + std::string(statementsWord) +
           std::string(hashWord) + sha256Hex;
}

std::optional<FoundMark> findMark(std::string_view statement)
{
    // After the last quote nothing is inside a value; the mark follows the
    // statement's own ";".
    size_t lastQuote = statement.rfind('\'');
    // Searching behind the last quote keeps a ";" or a mark-like text inside a value from being
    // taken for the real one: in "VALUES ('a; -- dravel-');" the tail is ");" and there is no
    // mark.
    std::string_view tail =
        lastQuote == std::string_view::npos ? statement : statement.substr(lastQuote + 1);
    size_t semicolon = tail.rfind(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    std::string_view mark = tail.substr(semicolon + 1);
    if (mark.empty())
        return std::nullopt;
    if (mark.starts_with(markStart))
        return parseMark(mark);
    // A file cut inside its mark.
    if (markStart.starts_with(mark)) {
        FoundMark damaged;
        damaged.length = mark.size();
        return damaged;
    }
    return std::nullopt;
}

// Owns the OpenSSL digest context. `md` is null if it could not be allocated, which the Sha256
// constructor checks; freeing null does nothing.
struct Sha256::Context
{
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    if (!m_context->md || EVP_DigestInit_ex(m_context->md, EVP_sha256(), nullptr) != 1)
        throw Error("No se puede calcular la suma SHA-256");
}

// Defined here because deleting the Context needs its complete type.
Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes)
{
    if (!bytes.empty() && EVP_DigestUpdate(m_context->md, bytes.data(), bytes.size()) != 1)
        throw Error("No se puede calcular la suma SHA-256");
}

// Ends the digest: no bytes can be added afterwards.
std::string Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context->md, digest, &size) != 1)
        throw Error("No se puede calcular la suma SHA-256");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

WholenessCheck::WholenessCheck() = default;
WholenessCheck::~WholenessCheck() = default;

// Keeps the last 256 bytes, or all while there are fewer, out of the sum, since the trailer cannot
// be part of the sum it carries and its position is known only at the end. The result does not
// depend on how the file is cut into chunks.
void WholenessCheck::addBytes(std::string_view bytes)
{
    if (bytes.size() >= tailSize) {
        // The old tail precedes the new bytes and must be hashed first. A chunk of 65536 bytes
        // then adds its first 65280 and leaves 256 as the new tail.
        m_hash.add(m_tail);
        m_hash.add(bytes.substr(0, bytes.size() - tailSize));
        m_tail.assign(bytes.substr(bytes.size() - tailSize));
        return;
    }
    m_tail.append(bytes);
    if (m_tail.size() > tailSize) {
        // With 256 bytes held and 10 more arriving, the oldest 10 go to the sum.
        m_hash.add(std::string_view(m_tail).substr(0, m_tail.size() - tailSize));
        m_tail.erase(0, m_tail.size() - tailSize);
    }
}

// Returns how many characters the caller must cut from the end of the text; a damaged mark gives 0
// and stays in it.
size_t WholenessCheck::addStatement(std::string_view text)
{
    ++m_statements;
    // Tested before this statement's own mark is looked at, so the one carrying the trailer does
    // not count as coming after it.
    if (m_trailer)
        ++m_afterTrailer;
    std::optional<FoundMark> found = findMark(text);
    if (!found)
        return 0;
    switch (found->kind) {
    case FoundMark::Kind::Header:
        // A header is valid only on the first statement, and a trailer only once.
        if (m_statements == 1)
            m_header = found->statements;
        else
            m_damaged = true;
        return found->length;
    case FoundMark::Kind::Trailer:
        if (m_trailer)
            m_damaged = true;
        else
            m_trailer = *found;
        return found->length;
    case FoundMark::Kind::Damaged:
        m_damaged = true;
        return 0;
    }
    return 0;
}

Wholeness WholenessCheck::finish()
{
    using State = Wholeness::State;
    auto count = [](int64_t n) { return std::to_string(n); };
    // The order of these tests matters: each relies on the earlier ones having returned.
    if (!m_header && !m_trailer && !m_damaged)
        return {State::Unmarked, {}};
    if (m_damaged)
        return {State::Changed, "tiene una marca de longitud incompleta o dañada"_w};
    // Neither damaged nor unmarked, so without a trailer there must be a header to read. A header
    // of 5 with 3 statements read is reported as cut.
    if (!m_trailer)
        return {State::Cut, "está cortado: debía tener "_w + count(*m_header) +
                                " sentencias y se acaba tras " + count(m_statements)};
    if (m_afterTrailer > 0)
        return {State::Changed,
                "tiene "_w + count(m_afterTrailer) + " sentencias después de su marca de final"_w};
    // A statement carries one mark at most, so a file of a single statement may have just the
    // trailer. With more statements the header is required and must agree.
    if ((m_header && *m_header != m_trailer->statements) || (!m_header && m_statements > 1))
        return {State::Changed, "tiene marcas de longitud que no coinciden"_w};
    if (m_trailer->statements != m_statements)
        return {State::Changed, "debía tener "_w + count(m_trailer->statements) +
                                    " sentencias y tiene "_w + count(m_statements)};
    std::string_view tail = withoutLineBreak(m_tail);
    std::string mark = trailerMark(m_trailer->statements, m_trailer->sha256);
    // The mark is rebuilt from its parsed values and must close the file. When no bytes were
    // added, as DataFileReader does for UTF-16, the tail is empty and the test fails here.
    if (!tail.ends_with(mark))
        return {State::Changed, "tiene algo después de su marca de final"_w};
    // The sum covers all that precedes the trailer, the header included.
    m_hash.add(tail.substr(0, tail.size() - mark.size()));
    if (m_hash.hex() != m_trailer->sha256)
        return {State::Changed,
                "ha cambiado después de escribirse (su suma SHA-256 no coincide)"_w};
    return {State::Whole, {}};
}

} // namespace dravel
