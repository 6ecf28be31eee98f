// Export speed against a bare fetch of the same rows, and export memory at
// two table sizes. Run through bench/export.

#include "BenchTable.h"
#include "Process.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "model/ExpMasterTable.h"
#include "transfer/DataFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace dravel;

namespace {

constexpr int64_t timedRows = 200'000;
constexpr int64_t largeRows = 1'000'000;
// Best of several rounds: a shared machine only ever adds time, and more of
// it to the export, whose two threads and file meet every other program.
constexpr int rounds = 5;

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "dravel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    std::string file(const std::string &name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Everything an export of the bench table needs, over one open connection.
class BenchExport
{
public:
    explicit BenchExport(const std::string &database)
        : m_transaction(m_connection), m_query(m_transaction)
    {
        m_connection.setDatabaseName(database);
        // As the export reads, over a NONE connection: every column in its
        // own set, into a UTF-8 file for this UTF8 database.
        m_connection.setCharacterSet(db::Connection::CharacterSet::None);
        m_connection.open();
        m_utf8 = m_connection.defaultCharacterSet() == "UTF8";
        bench::describeBenchTable(m_master);
        m_master.Query = &m_query;
        // The master reports its failures instead of throwing them.
        m_master.OnMessage = [this](const std::string &message, const TExpFilter *, IncidentKind) {
            m_problem = message;
        };
        m_master.BuildSelect();
        m_master.BuildInsert();
    }

    ~BenchExport()
    {
        m_query.close();
        if (m_transaction.isActive())
            m_transaction.commit();
    }

    // The floor an export cannot beat: the same SELECT fetched, nothing read.
    int64_t fetch()
    {
        m_query.close();
        m_query.setSql(m_master.SelectSQL);
        int64_t rows = 0;
        for (m_query.open(); !m_query.eof(); m_query.next())
            ++rows;
        m_query.close();
        return rows;
    }

    // What every export reads: the rows with the content of their BLOBs,
    // one engine call after another on the one attachment.
    int64_t fetchWithBlobs()
    {
        m_query.close();
        m_query.setSql(m_master.SelectSQL);
        int64_t rows = 0;
        db::QueryRow row;
        for (m_query.open(); !m_query.eof(); m_query.next()) {
            m_query.readRow(row);
            ++rows;
        }
        m_query.close();
        return rows;
    }

    int64_t exportTo(const std::string &path)
    {
        DataFileWriter writer(path);
        writer.setUtf8(m_utf8);
        m_master.ExportRows(StatementShape::Insert, writer);
        if (!m_problem.empty())
            throw std::runtime_error(m_problem);
        writer.commit();
        return writer.count();
    }

private:
    db::Connection m_connection;
    db::Transaction m_transaction;
    db::Query m_query;
    TExpMasterTable m_master;
    std::string m_problem;
    bool m_utf8 = false;
};

void expectRows(int64_t got, int64_t expected, const char *what)
{
    if (got != expected)
        throw std::runtime_error(std::string(what) + " gave " + std::to_string(got) +
                                 " rows, not " + std::to_string(expected));
}

// In a process of its own, so that neither the other size nor the timed
// rounds leave their pages in the figure.
int runExportChild(const std::string &database, const std::string &output)
{
    int64_t rows = BenchExport(database).exportTo(output);
    std::printf("%lld %ld\n", static_cast<long long>(rows), bench::ownPeakRssKb());
    return 0;
}

double childExportPeakMb(const TempFolder &folder, const std::string &database, int64_t rows)
{
    std::string report = folder.file("child-report.txt");
    std::string self = fs::read_symlink("/proc/self/exe").string();
    bench::ChildRun run =
        bench::runChild({self, "--export-child", database, folder.file("child.vmd")}, report);
    if (run.exitCode != 0)
        throw std::runtime_error("export child failed with exit code " +
                                 std::to_string(run.exitCode));
    long long exported = 0;
    long peakKb = 0;
    std::ifstream(report) >> exported >> peakKb;
    expectRows(exported, rows, "export child");
    fs::remove(folder.file("child.vmd"));
    return peakKb / 1024.0;
}

// Only the export, or only the fetch that reads BLOBs, five times over an
// existing bench database: for perf record, without the rest of the bench.
int runProfile(const std::string &what, const std::string &database)
{
    TempFolder folder;
    BenchExport run(database);
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        int64_t rows =
            what == "export" ? run.exportTo(folder.file("profile.vmd")) : run.fetchWithBlobs();
        std::printf("%s %lld rows %.3f s\n", what.c_str(), static_cast<long long>(rows),
                    secondsSince(start));
    }
    return 0;
}

int runBench()
{
    TempFolder folder;
    std::string small = folder.file("rows200k.fdb");
    std::string large = folder.file("rows1m.fdb");
    std::fputs("generating rows...\n", stderr);
    bench::createBenchDatabase(small, timedRows);
    bench::createBenchDatabase(large, largeRows);
    // The new databases' pages go to the disk now rather than while the
    // export's own file is written and synced.
    ::sync();

    double fetchSeconds = 1e9;
    double blobFetchSeconds = 1e9;
    double exportSeconds = 1e9;
    {
        std::fputs("timing fetch and export...\n", stderr);
        BenchExport run(small);
        std::string output = folder.file("timed.vmd");
        // Warm the page cache so the first timed round pays no more than the rest.
        expectRows(run.fetch(), timedRows, "fetch");
        for (int i = 0; i < rounds; ++i) {
            auto start = std::chrono::steady_clock::now();
            expectRows(run.fetch(), timedRows, "fetch");
            fetchSeconds = std::min(fetchSeconds, secondsSince(start));
            start = std::chrono::steady_clock::now();
            expectRows(run.fetchWithBlobs(), timedRows, "fetch with BLOBs");
            double blobFetchRound = secondsSince(start);
            blobFetchSeconds = std::min(blobFetchSeconds, blobFetchRound);
            start = std::chrono::steady_clock::now();
            expectRows(run.exportTo(output), timedRows, "export");
            double took = secondsSince(start);
            exportSeconds = std::min(exportSeconds, took);
            std::fprintf(stderr, "round %d: fetch with BLOBs %.3f s, export %.3f s\n", i + 1,
                         blobFetchRound, took);
        }
    }

    std::fputs("measuring export memory...\n", stderr);
    double peakSmall = childExportPeakMb(folder, small, timedRows);
    double peakLarge = childExportPeakMb(folder, large, largeRows);

    double fetchRate = timedRows / fetchSeconds;
    double exportRate = timedRows / exportSeconds;
    std::printf("fetch_rows_per_s %.0f\n", fetchRate);
    std::printf("export_rows_per_s %.0f\n", exportRate);
    std::printf("export_to_fetch_ratio %.2f\n", exportRate / fetchRate);
    // How far the export is from what it must read, and how much reading
    // the BLOBs leaves of the bare fetch.
    double blobFetchRate = timedRows / blobFetchSeconds;
    std::printf("fetch_with_blobs_rows_per_s %.0f\n", blobFetchRate);
    std::printf("fetch_with_blobs_to_fetch_ratio %.2f\n", blobFetchRate / fetchRate);
    std::printf("export_to_fetch_with_blobs_ratio %.2f\n", exportRate / blobFetchRate);
    std::printf("export_peak_mb_200k %.1f\n", peakSmall);
    std::printf("export_peak_mb_1m %.1f\n", peakLarge);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "--export-child")
            return runExportChild(args[1], args[2]);
        if (args.size() == 3 && args[0] == "--profile" &&
            (args[1] == "export" || args[1] == "fetch"))
            return runProfile(args[1], args[2]);
        if (!args.empty()) {
            std::fputs("usage: export_bench [--profile export|fetch DATABASE]\n", stderr);
            return 2;
        }
        return runBench();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "export_bench: %s\n", e.what());
        return 1;
    }
}
