#pragma once

#include <cstdint>
#include <string>

namespace dravel {
class TExpMasterTable;
}

namespace dravel::bench {

// The one table every benchmark moves: a column of each kind the data file
// writes, so that no formatting or binding path goes unmeasured.
inline constexpr char benchTableName[] = "BENCH";
inline constexpr int64_t maxBenchRows = 1'000'000;

// Creates the database `path` (which must not exist) holding the bench
// table with `rows` generated rows (0 for an empty copy of the schema).
// Forced writes are turned off with gfix first: the benchmarks measure our
// code, not the disk's flush latency. Throws dravel::Error or
// std::runtime_error.
void createBenchDatabase(const std::string &path, int64_t rows);

// Gives `master` the bench table's name and fields, with type codes and key
// as the template builder would set them.
void describeBenchTable(TExpMasterTable &master);

// Writes a template with the bench table as its one selected master.
void writeBenchTemplate(const std::string &path);

int64_t countBenchRows(const std::string &path);

} // namespace dravel::bench
