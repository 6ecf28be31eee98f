#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::db {

// Over the network every BLOB costs round trips of its own (opening it and
// reading it: two), where a whole batch of rows costs one. A BLOB that fits
// travels inside its row instead: the SELECT is wrapped so that the server
// casts each BLOB of up to `inlineBytes` bytes to a VARCHAR of those bytes
// (CHARACTER SET OCTETS: its own bytes exactly, whatever its set), and only
// longer ones remain BLOBs to open. The columns keep their order; the
// inline copies follow them, one per inlined BLOB, in the order given.
struct InlinedBlob
{
    int column = 0;
    unsigned inlineBytes = 0;
};

std::string inlineBlobsSql(std::string_view select, int columnCount,
                           const std::vector<InlinedBlob> &blobs);

// The longest VARCHAR the engine takes, in bytes.
constexpr unsigned maxInlineBytes = 32765;

// But a wider row makes smaller batches: Firebird 3's client asks for about
// a megabyte of declared row length per fetch, at most some 700 rows (both
// measured through a counting relay), so a VARCHAR as wide as the longest
// BLOB could cost more round trips than it saves. The lengths of the BLOBs
// the query returns decide: one statement counts the rows and, per BLOB
// column, the BLOBs that are not NULL, the longest one and those longer
// than each of `lengthSteps()`.
const std::vector<unsigned> &lengthSteps();
std::string blobLengthsSql(std::string_view select, int columnCount, const std::vector<int> &blobs);

struct BlobLengths
{
    int64_t present = 0; // not NULL
    int64_t longest = 0;
    std::vector<int64_t> longerThanStep; // per entry of lengthSteps()
};

// The inline width of each BLOB column (0: it stays a BLOB) that makes the
// fewest round trips for `rows` rows whose message is `messageLength` bytes
// without the inline copies, no wider than `budget` bytes each.
std::vector<unsigned> chooseInlineBytes(int64_t rows, unsigned messageLength, unsigned budget,
                                        const std::vector<BlobLengths> &lengths);

} // namespace dravel::db
