// How quickly the template builder opens on a large schema and shows a wide
// table's fields. Run through bench/builder.

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "ui/FMainTemplate.h"

#include <QApplication>
#include <QListWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace dravel;

namespace {

constexpr int manyTables = 500;
constexpr int columnsPerTable = 50;
constexpr int wideColumns = 200;
constexpr int narrowColumns = 50;
// Best of several rounds: a shared machine only ever adds time.
constexpr int rounds = 5;

// The count includes ID, so 3 gives ID, C1 and C2. Types repeat every five columns: C1 is INTEGER,
// C4 TIMESTAMP, C5 VARCHAR(40), C6 INTEGER again.
std::string createTable(const std::string &name, int columns)
{
    std::string sql = "CREATE TABLE " + name + " (ID INTEGER NOT NULL PRIMARY KEY";
    for (int c = 1; c < columns; ++c) {
        const char *types[] = {"VARCHAR(40)", "INTEGER", "NUMERIC(15,2)", "DATE", "TIMESTAMP"};
        sql += ", C" + std::to_string(c) + " " + types[c % 5];
    }
    return sql + ")";
}

// 500 tables of 50 columns, plus rounds wide and narrow tables to time the
// first reading of their fields.
void createSchema(const std::string &path)
{
    db::Connection::createDatabase(path);
    db::Connection connection;
    connection.setDatabaseName(path);
    connection.open();
    auto run = [&](const std::vector<std::string> &ddl) {
        db::Transaction transaction(connection);
        for (const std::string &sql : ddl) {
            db::Statement statement(transaction);
            statement.setSql(sql);
            statement.execute();
        }
        transaction.commit();
    };
    std::vector<std::string> batch;
    for (int t = 0; t < manyTables; ++t) {
        char name[16];
        std::snprintf(name, sizeof name, "T%03d", t);
        batch.push_back(createTable(name, columnsPerTable));
        // 500 tables make ten full batches. With a count that 50 does not divide, the rest would
        // stay in batch and go out with the last run below.
        if (batch.size() == 50) {
            run(batch);
            batch.clear();
            std::fprintf(stderr, "  %d tables\n", t + 1);
        }
    }
    // Each round gets its own pair, so no round clicks a table whose fields an earlier one has
    // already read.
    for (int r = 0; r < rounds; ++r) {
        batch.push_back(createTable("WIDE" + std::to_string(r), wideColumns));
        batch.push_back(createTable("NARROW" + std::to_string(r), narrowColumns));
    }
    run(batch);
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A click on the table's entry: its fields are read and listed.
double fieldsMs(TFMainTemplate &window, const QString &table)
{
    // The window's lists, by their object names.
    auto *tables = window.findChild<QListWidget *>("lbTables");
    // With no match, value(0) is a null pointer, for which row() gives -1.
    const int row = tables->row(tables->findItems(table, Qt::MatchExactly).value(0));
    if (row < 0)
        throw std::runtime_error("no table " + table.toStdString());
    const auto start = std::chrono::steady_clock::now();
    // Selecting the row stands in for the click. Qt signals only a change of the current row, so
    // the table must not be the one already selected. The queued events then run inside the timed
    // span.
    tables->setCurrentRow(row);
    QApplication::processEvents();
    const double ms = msSince(start);
    // Looked at after the clock has stopped, so the check adds nothing to the figure; an empty
    // list would mean that no work was timed.
    if (window.findChild<QListWidget *>("lbFields")->count() == 0)
        throw std::runtime_error("no fields shown for " + table.toStdString());
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which reads the variable when it picks its platform plugin. A
    // value set by the caller stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        std::string pattern = (fs::temp_directory_path() / "dravel-bench-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so pattern names the folder only
        // after this call.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        const fs::path folder = pattern;
        const std::string path = (folder / "schema.fdb").string();
        std::fprintf(stderr, "creating %d tables of %d columns\n", manyTables, columnsPerTable);
        createSchema(path);

        // Above any real time, so the first round's min replaces it.
        double open = 1e9;
        double wide = 1e9;
        double narrow = 1e9;
        for (int r = 0; r < rounds; ++r) {
            // Started before the constructor, so the figure covers building the window, showing it
            // and handling its first events.
            const auto start = std::chrono::steady_clock::now();
            TFMainTemplate window(path);
            window.show();
            QApplication::processEvents();
            open = std::min(open, msSince(start));
            // 500 numbered tables and 5 pairs make 510 entries.
            if (window.findChild<QListWidget *>("lbTables")->count() != manyTables + 2 * rounds)
                throw std::runtime_error("the table list is incomplete");
            wide = std::min(wide, fieldsMs(window, QString("WIDE%1").arg(r)));
            narrow = std::min(narrow, fieldsMs(window, QString("NARROW%1").arg(r)));
        }
        std::printf("builder_open_ms_500_tables %.1f\n", open);
        std::printf("builder_fields_ms_200_columns %.1f\n", wide);
        std::printf("builder_fields_ms_50_columns %.1f\n", narrow);
        std::error_code ignored;
        // This overload reports through the error code instead of throwing, so a failed cleanup
        // does not fail a finished run.
        fs::remove_all(folder, ignored);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "builder_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
