/*
 * Prints the tables of a database, or the columns of one table, to standard output, and holds the
 * text helpers printLine and oneLine. Both verbs follow one path: read the options, answer --help
 * before any connection is made, check the positional arguments, connect, then load and print. A
 * table name typed as UTF-8 becomes Windows-1252 before it reaches the model, and printLine turns
 * the model's names back on the way out.
 */
#include "Commands.h"
#include "Options.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/TableSchema.h"
#include "model/ExportTemplate.h"

#include <iostream>

namespace dravel::cli {

namespace {

const char *tablesHelp = R"(usage: dravel tables --database DB [--user NAME]

Lists the user tables of the database (no views, no system tables), one a
line, sorted by name. DB is a file path (embedded) or host:path /
host/port:path; the password comes from the ISC_PASSWORD environment variable.
)";

const char *fieldsHelp = R"(usage: dravel fields --database DB [--user NAME] TABLE

Lists the columns of TABLE in position order: the name, a TAB, the type code,
and a TAB and PK for primary-key columns. The type code is the number that
templates store for the field (it chooses the filter's value editor):

   0  unknown: a column without a value form (ARRAY)
   2  SMALLINT
   3  INTEGER
   5  BOOLEAN
   6  FLOAT, DOUBLE PRECISION; NUMERIC/DECIMAL stored as INTEGER with more
      than 4 decimals in SQL dialect 1
   8  NUMERIC stored as SMALLINT (any scale); NUMERIC/DECIMAL stored as
      INTEGER or BIGINT with 1 to 4 decimals
   9  DATE
  10  TIME
  11  TIMESTAMP
  12  CHAR in character set OCTETS
  13  VARCHAR in character set OCTETS
  15  BLOB other than text
  24  CHAR, VARCHAR
  25  BIGINT
  37  NUMERIC/DECIMAL stored as INTEGER or BIGINT with more than 4 decimals
  39  BLOB SUB_TYPE TEXT

A NUMERIC or DECIMAL without decimals stored as INTEGER or BIGINT has the
code of its storage (3, 25). Templates may also hold codes no column gives:
1 (text), 4 (unsigned 16-bit integer), 16 and 18 (text BLOBs) among them.
)";

// The name and the user have to be set before open() uses them. A missing --database leaves as
// UsageError while nothing is open yet.
void connect(db::Connection &connection, const Options &options)
{
    connection.setDatabaseName(options.value("database"));
    connection.setUserName(options.value("user", "SYSDBA"));
    connection.open();
}

} // namespace

void printLine(const std::string &win1252)
{
    std::cout << win1252ToUtf8(win1252) << '\n';
}

// Each CR and each LF becomes one space, so the length stays the same and a CRLF leaves two
// spaces.
std::string oneLine(std::string text)
{
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

int runTables(const std::vector<std::string> &args)
{
    Options options(args, {"database", "user"});
    if (options.has("help")) {
        std::cout << tablesHelp;
        return 0;
    }
    if (!options.positional().empty())
        throw options.unexpected(0);
    db::Connection connection;
    connect(connection, options);
    for (const std::string &name : connection.tableNames())
        printLine(name);
    return 0;
}

int runFields(const std::vector<std::string> &args)
{
    Options options(args, {"database", "user"});
    if (options.has("help")) {
        std::cout << fieldsHelp;
        return 0;
    }
    if (options.positional().size() != 1)
        throw UsageError("indique una tabla (dravel fields --help)");
    db::Connection connection;
    connect(connection, options);
    db::TableSchema schema(connection);
    // No template file is loaded: the template only supplies the Database object that the table
    // works through. Connection, schema, template and table each point to objects declared before
    // them, so this order of declaration lets the table go first and the connection last.
    TExportTemplate tpl;
    tpl.Database->IBDatabase = &connection;
    tpl.Database->SchemaTable = &schema;

    TExpTable table;
    table.TableName = utf8ToWin1252(options.positional().front());
    table.Database = tpl.Database.get();
    table.SchemaTable = &schema;
    table.LoadFields();
    // An INTEGER primary key named ID prints as ID, TAB, 3, TAB, PK; any other column ends after
    // its type code.
    for (const auto &field : table.Fields)
        printLine(field->Name + "\t" + std::to_string(field->Type) + (field->PrimaryKey ? "\tPK" : ""));
    return 0;
}

} // namespace dravel::cli
