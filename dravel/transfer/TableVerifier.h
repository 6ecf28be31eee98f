#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravel {

namespace db {
class Query;
}

class TExpTable;
class TExportTemplate;

// How one table's rows compare between two databases.
struct TableComparison
{
    std::string table;
    int64_t rowsA = 0;
    int64_t rowsB = 0;
    // The first differences in key order, such as "falta en B: CODIGO='7'"
    // or "distinta en NOMBRE: CODIGO='7'".
    std::vector<std::string> differences;
    int64_t differenceCount = 0;
    std::string problem; // the table could not be read on one side
    bool equal() const { return problem.empty() && differenceCount == 0; }
};

// Compares the rows that a table's SelectSQL (with its master's filter)
// gives in two databases, by primary key (by every field that is not a BLOB
// when the table has none), on the values the databases hold in its written
// fields: texts, BLOBs and OCTETS byte for byte, numbers exactly, date-times
// to the ten-thousandth of a second (read over NONE connections, every text
// compares as its column holds it). A row that differs is named with its
// first differing field. Both sides are read as streams in key order, so
// memory does not grow with the rows.
// `a` and `b` are read queries on the two databases; at most `keep`
// differences are kept in the result. Throws dravel::Error from the database.
TableComparison compareTable(const TExpTable &table, db::Query &a, db::Query &b, size_t keep = 5);

// Every selected master, then each of its slaves, with the template's
// filters. A table that cannot be read is reported in its comparison.
std::vector<TableComparison> compareTemplate(TExportTemplate &tpl, db::Query &a, db::Query &b,
                                             size_t keep = 5);

} // namespace dravel
