/*
 * Compares a template's rows in two databases and prints the tables that differ. Each database has
 * its own connection, transaction and query, while one template, loaded by the same
 * loadRunTemplate as an export, sets the tables and filters for both. compareTemplate does the
 * reading and returns one TableComparison per table; the rest is printing and counting. Nothing is
 * printed until the whole comparison is done.
 */
#include "Commands.h"
#include "Options.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "model/ExportTemplate.h"
#include "transfer/TableVerifier.h"

#include <iostream>

namespace dravel::cli {

namespace {

const char *verifyHelp = R"(usage: dravel verify --database A --database B --template FILE.vmt
                     [--select MASTER,...] [--filter MASTER.FIELD=MIN..MAX ...]
                     [--user NAME]

Compares the rows of the template's master tables (all of them unless
--select names some) and their slave tables in two databases, with the
template's filters as an export applies them (--filter as in export): the row
counts, and every row by primary key on the values the databases hold (texts,
BLOBs and OCTETS byte for byte, numbers exactly, date-times to the
ten-thousandth of a second). Prints each table that differs with its first
differing keys ("falta en B" when only A has the row, "sobra en B" when only
B has it, "distinta en FIELD" when both have it and FIELD is the first field
whose values differ). Both sides are read in key order as streams.
Exit status: 0 equal, 1 some table differs, 2 failure.
)";

void open(db::Connection &connection, const std::string &name, const Options &options)
{
    // Name, user and character set are all set before open, since they describe the connection to
    // be made.
    connection.setDatabaseName(name);
    connection.setUserName(options.value("user", "SYSDBA"));
    // Each column in its own set: what the database holds, not what a
    // conversion makes of it.
    connection.setCharacterSet(db::Connection::CharacterSet::None);
    connection.open();
}

} // namespace

int runVerify(const std::vector<std::string> &args)
{
    Options options(args, {"database", "template", "select", "filter", "user"});
    if (options.has("help")) {
        std::cout << verifyHelp;
        return 0;
    }
    if (!options.positional().empty())
        throw options.unexpected(0);
    if (options.values("database").size() != 2)
        throw UsageError("indique dos bases de datos: --database A --database B");

    db::Connection connectionA;
    db::Connection connectionB;
    db::Transaction transactionA(connectionA);
    db::Transaction transactionB(connectionB);
    db::Query queryA(transactionA);
    db::Query queryB(transactionB);
    TExportTemplate tpl;
    // The template is tied to A's query alone; B's is passed to compareTemplate separately.
    tpl.Database->Query = &queryA;
    // Loaded while both connections are still closed, so a mistake in the template or a filter is
    // reported first.
    loadRunTemplate(tpl, options);
    open(connectionA, options.values("database")[0], options);
    open(connectionB, options.values("database")[1], options);

    std::vector<TableComparison> tables;
    // Only an interruption is handled here; other errors go up to main, which prints them and also
    // returns 2.
    try {
        tables = compareTemplate(tpl, queryA, queryB);
    } catch (const Interrupted &e) {
        // Half a comparison would claim tables equal that were never read.
        printLine(e.reason() == Interrupted::Reason::Cancelled
                      ? "Proceso cancelado"
                      : "Se ha perdido la conexión con la base de datos: "_w + e.what());
        return 2;
    }
    int differing = 0;
    int compared = 0;
    for (const TableComparison &table : tables) {
        ++compared;
        if (table.equal())
            continue;
        ++differing;
        // A table with a problem has no row counts worth printing, yet it counts as differing, so
        // it makes the exit status 1.
        if (!table.problem.empty()) {
            printLine(table.table + ": " + table.problem);
            continue;
        }
        // differenceCount is the full number, while the lines below show only the differences that
        // were kept, so there may be fewer lines than the count says.
        printLine(table.table + ": " + std::to_string(table.rowsA) + " filas en A, " +
                  std::to_string(table.rowsB) + " en B, " + std::to_string(table.differenceCount) +
                  " diferencias");
        for (const std::string &difference : table.differences)
            printLine("  " + difference);
    }
    // Of three tables, one equal, one with a problem and one with five differences, this prints 3
    // compared and 2 different, and the status is 1.
    printLine(std::to_string(compared) + " tablas comparadas, " + std::to_string(differing) +
              " distintas");
    transactionA.commit();
    transactionB.commit();
    return differing > 0 ? 1 : 0;
}

} // namespace dravel::cli
