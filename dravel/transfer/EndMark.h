#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// A data file says how long it is, so that a file cut short on its way (a
// dropped download, a full disk) or changed after it was written is
// refused whole instead of committed in part. The marks are SQL comments
// after the ";" of a statement's last line, so that any reader that groups
// lines by their quotes and runs each statement (an older import among
// them) still runs every statement as it did:
//
//   first statement ...; -- dravel-marca 1: 5 sentencias
//   ...
//   last statement ...; -- dravel-fin 1: 5 sentencias, sha256 <64 hex digits>
//
// The checksum covers every byte of the file before the last mark (the
// byte-order mark, the first mark and every statement). A file of one
// statement carries the last mark only.
std::string headerMark(int64_t statements);
std::string trailerMark(int64_t statements, const std::string &sha256Hex);

// A mark found at the end of a statement's text, after its last quote.
struct FoundMark
{
    enum class Kind
    {
        Header,
        Trailer,
        Damaged // begins as a mark does but is none: cut or changed
    };
    Kind kind = Kind::Damaged;
    int64_t statements = 0;
    std::string sha256; // of a trailer
    size_t length = 0;  // of the mark, from the blank after the ";"
};
std::optional<FoundMark> findMark(std::string_view statement);

// SHA-256 over bytes given in pieces (OpenSSL).
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(std::string_view bytes);
    // The digest in lowercase hexadecimal; ends the hashing.
    std::string hex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Whether a data file is whole, as a reading of it to its end found it.
struct Wholeness
{
    enum class State
    {
        Unmarked, // no mark: an older or hand-written file, its length unknown
        Whole,
        Cut,
        Changed
    };
    State state = State::Unmarked;
    // Why it is not whole, to follow "El fichero de datos " (Windows-1252).
    std::string problem;
};

// Follows the statements of one reading of a data file and its bytes, and
// says at the end whether the file is as it was written.
class WholenessCheck
{
public:
    WholenessCheck();
    ~WholenessCheck();
    // Every byte of the file, in order.
    void addBytes(std::string_view bytes);
    // Each statement as read, before its mark is removed; returns the length
    // of the mark to remove from its end (0 when it has none).
    size_t addStatement(std::string_view text);
    // Once the whole file has been read.
    Wholeness finish();

private:
    Sha256 m_hash;
    std::string m_tail; // the last bytes read, not hashed yet: the last mark may be among them
    int64_t m_statements = 0;
    std::optional<int64_t> m_header;
    std::optional<FoundMark> m_trailer;
    int64_t m_afterTrailer = 0;
    bool m_damaged = false;
};

} // namespace dravel
