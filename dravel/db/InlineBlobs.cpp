#include "InlineBlobs.h"

#include <algorithm>

namespace dravel::db {

namespace {

// The derived table names its columns itself, so that the outer SELECT
// needs neither the query's names (which may repeat) nor its expressions.
std::string columnName(int index)
{
    return "Q.C" + std::to_string(index + 1);
}

std::string derivedTable(std::string_view select, int columnCount)
{
    std::string names;
    for (int i = 0; i < columnCount; ++i)
        names += (i ? ", C" : "C") + std::to_string(i + 1);
    return " FROM (" + std::string(select) + ") Q (" + names + ")";
}

std::string octetLength(int column)
{
    return "OCTET_LENGTH(" + columnName(column) + ")";
}

// What the measured client does with a row of `messageLength` bytes.
double rowsPerFetch(double messageLength)
{
    constexpr double fetchBytes = 1'000'000;
    constexpr double mostRowsPerFetch = 700;
    return std::min(mostRowsPerFetch, fetchBytes / messageLength);
}

// A VARCHAR of n bytes adds its length word and its null flag, aligned.
unsigned inlineCopyBytes(unsigned width)
{
    return width == 0 ? 0 : (width + 2 + 3) / 4 * 4 + 2;
}

constexpr double tripsPerBlob = 2;

} // namespace

std::string inlineBlobsSql(std::string_view select, int columnCount,
                           const std::vector<InlinedBlob> &blobs)
{
    std::string columns;
    for (int i = 0; i < columnCount; ++i) {
        std::string expression = columnName(i);
        for (const InlinedBlob &blob : blobs)
            if (blob.column == i)
                expression = "IIF(" + octetLength(i) + " > " + std::to_string(blob.inlineBytes) +
                             ", " + columnName(i) + ", NULL)";
        columns += (i ? ", " : "") + expression;
    }
    for (const InlinedBlob &blob : blobs) {
        std::string bytes = std::to_string(blob.inlineBytes);
        columns += ", IIF(" + octetLength(blob.column) + " <= " + bytes + ", CAST(" +
                   columnName(blob.column) + " AS VARCHAR(" + bytes +
                   ") CHARACTER SET OCTETS), NULL)";
    }
    return "SELECT " + columns + derivedTable(select, columnCount);
}

const std::vector<unsigned> &lengthSteps()
{
    static const std::vector<unsigned> steps = {64, 256, 1024, 4096, 16384};
    return steps;
}

std::string blobLengthsSql(std::string_view select, int columnCount, const std::vector<int> &blobs)
{
    std::string columns = "COUNT(*)";
    for (int column : blobs) {
        columns +=
            ", COUNT(" + columnName(column) + "), COALESCE(MAX(" + octetLength(column) + "), 0)";
        for (unsigned step : lengthSteps())
            columns += ", COALESCE(SUM(IIF(" + octetLength(column) + " > " + std::to_string(step) +
                       ", 1, 0)), 0)";
    }
    return "SELECT " + columns + derivedTable(select, columnCount);
}

std::vector<unsigned> chooseInlineBytes(int64_t rows, unsigned messageLength, unsigned budget,
                                        const std::vector<BlobLengths> &lengths)
{
    // Per column, the widths worth weighing and the BLOBs each leaves out.
    struct Option
    {
        unsigned width;
        int64_t leftOut;
    };
    std::vector<std::vector<Option>> options(lengths.size());
    const std::vector<unsigned> &steps = lengthSteps();
    for (size_t k = 0; k < lengths.size(); ++k) {
        const BlobLengths &blob = lengths[k];
        options[k].push_back({0, blob.present});
        // At most this many are longer than the budget: those longer than
        // the widest step within it.
        int64_t beyondBudget = blob.present;
        for (size_t s = 0; s < steps.size() && s < blob.longerThanStep.size(); ++s) {
            if (steps[s] > budget || steps[s] >= blob.longest)
                continue;
            options[k].push_back({steps[s], blob.longerThanStep[s]});
            beyondBudget = blob.longerThanStep[s];
        }
        if (blob.longest > 0)
            options[k].push_back({static_cast<unsigned>(std::min<int64_t>(blob.longest, budget)),
                                  blob.longest <= budget ? 0 : beyondBudget});
    }
    std::vector<unsigned> widths(lengths.size(), 0);
    std::vector<int64_t> leftOut(lengths.size());
    for (size_t k = 0; k < lengths.size(); ++k)
        leftOut[k] = lengths[k].present;
    auto trips = [&] {
        double message = messageLength;
        double blobs = 0;
        for (size_t k = 0; k < widths.size(); ++k) {
            message += inlineCopyBytes(widths[k]);
            blobs += static_cast<double>(leftOut[k]);
        }
        return static_cast<double>(rows) / rowsPerFetch(message) + tripsPerBlob * blobs;
    };
    // Each column's best width given the others', twice round: the columns
    // share the row's width.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t k = 0; k < widths.size(); ++k) {
            Option best{widths[k], leftOut[k]};
            double fewest = trips();
            for (const Option &option : options[k]) {
                widths[k] = option.width;
                leftOut[k] = option.leftOut;
                if (double t = trips(); t < fewest) {
                    fewest = t;
                    best = option;
                }
            }
            widths[k] = best.width;
            leftOut[k] = best.leftOut;
        }
    return widths;
}

} // namespace dravel::db
