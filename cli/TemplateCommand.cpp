/*
 * Turns a database's table list into a template file: the wanted names are collected, sorted by
 * foreign keys if asked, matched one by one against the tables LoadTables has read, copied into
 * masters and saved. The connection must be open before the schema is read. Saving comes after
 * every name has been found, so an unknown table stops the run before the output is written.
 */
#include "Commands.h"
#include "Options.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/TableSchema.h"
#include "model/ExportTemplate.h"
#include "transfer/ForeignKeyOrder.h"

#include <filesystem>
#include <iostream>
#include <sstream>

namespace dravel::cli {

namespace {

const char *templateHelp = R"(usage: dravel template --database DB --output FILE.vmt
                       [--tables T1,T2,...] [--fk-order] [--user NAME]

Writes a template with the named user tables (all of them by default, in
name order) as masters, each with every field, its key flags and type codes
as the template builder reads them from the database; the builder opens the
file to go on from there. --fk-order lists the tables so that each comes
after the tables its foreign keys refer to (keeping the given order where no
key decides), so that an import needs no --retry. A table the database does
not have is an error. Exit status: 0 written, 2 failure.
)";

// Cuts at commas and drops empty pieces, so "A,,B," gives A and B. Spaces stay part of a name.
std::vector<std::string> split(const std::string &list)
{
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

} // namespace

int runTemplate(const std::vector<std::string> &args)
{
    Options options(args, {"database", "output", "tables", "user"}, {"help", "fk-order"});
    if (options.has("help")) {
        std::cout << templateHelp;
        return 0;
    }
    if (!options.positional().empty())
        throw options.unexpected(0);
    const std::string output = options.value("output");
    db::Connection connection;
    connection.setDatabaseName(options.value("database"));
    connection.setUserName(options.value("user", "SYSDBA"));
    connection.open();
    db::TableSchema schema(connection);
    // Declared after connection and schema, whose addresses it is given, so that it is destroyed
    // before them.
    TExportTemplate tpl;
    tpl.Database->IBDatabase = &connection;
    tpl.Database->SchemaTable = &schema;
    tpl.Database->LoadTables(true);

    std::vector<std::string> names;
    if (options.has("tables")) {
        names = split(utf8ToWin1252(options.value("tables")));
    } else {
        for (const auto &table : tpl.Database->Tables)
            names.push_back(table->TableName);
    }
    if (options.has("fk-order"))
        names = foreignKeyOrder(connection, names);
    for (const std::string &name : names) {
        // Names are compared byte for byte, which is why the typed list was converted to
        // Windows-1252 above. Letter case counts: clientes does not find CLIENTES.
        auto found = std::find_if(tpl.Database->Tables.begin(), tpl.Database->Tables.end(),
                                  [&](const auto &table) { return table->TableName == name; });
        if (found == tpl.Database->Tables.end())
            throw Error("la base de datos no tiene la tabla " + name);
        auto master = std::make_unique<TExpMasterTable>();
        master->AssignFrom(**found);
        master->Template = &tpl;
        tpl.MasterTables.push_back(std::move(master));
    }
    // The template is named after the file without its folder and last extension: out/ventas.vmt
    // gives ventas.
    tpl.Name = utf8ToWin1252(std::filesystem::path(output).stem().string());
    tpl.FileName = output;
    tpl.Save();
    connection.close();
    printLine(std::to_string(names.size()) + " tablas en " + utf8ToWin1252(output));
    return 0;
}

} // namespace dravel::cli
