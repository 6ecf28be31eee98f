#include "Commands.h"
#include "Options.h"
#include "TerminalReport.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/FieldType.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "model/ValueText.h"
#include "transfer/GeneratorSync.h"
#include "transfer/Runs.h"

#include <filesystem>
#include <iostream>
#include <sstream>

namespace dravel::cli {

namespace {

const char *exportHelp = R"(usage: dravel export --database DB --template FILE.vmt --output FILE.vmd
                     [--select MASTER,...] [--filter MASTER.FIELD=MIN..MAX ...]
                     [--update MASTER,...] [--user NAME]

Exports the rows of the template's master tables (all of them unless --select
names some, by table name) and their slave tables to a data file. --filter sets
the range of one filter field of a master as you would type it in the window
(dates dd/mm/yyyy, times hh:mm, date-times dd/mm/yyyy hh:mm); filter fields
without --filter keep the template's bounds. --update writes those masters as
UPDATE statements. Exit status: 0 written, 1 some master reported a problem,
2 failure or no results.
)";

const char *importHelp =
    R"(usage: dravel import --database DB FILE.vmd [--error-log PATH] [--user NAME]
                     [--retry] [--sync-generators]

Runs the statements of a data file in one transaction; failing statements are
reported, skipped and written to the error log (default "error.log" in the
current folder), which is rewritten after every committed run.
--retry keeps the statements that fail on a foreign key and runs them again
after the rest of the file, pass after pass while any of them succeeds, so
tables may come in any order; only those still failing are reported.
--sync-generators raises, after a committed run, every generator that feeds a
column (identity columns, and columns a BEFORE INSERT trigger fills from
GEN_ID or NEXT VALUE FOR) to that column's largest value, and reports each
generator it moved; it never lowers one. Exit status: 0 every statement ran,
1 some failed, 2 the run failed as a whole.
)";

// The command knows its files from the start.
class FixedFiles : public RunPrompts
{
public:
    explicit FixedFiles(std::string path) : m_path(std::move(path)) {}
    std::optional<std::string> chooseExportFile() override { return m_path; }
    std::optional<std::string> chooseImportFile() override { return m_path; }
    void showNoResults() override { noResults = true; }
    bool noResults = false;

private:
    std::string m_path;
};

std::vector<std::string> splitList(const std::vector<std::string> &values)
{
    std::vector<std::string> names;
    for (const std::string &value : values) {
        std::stringstream stream(value);
        std::string name;
        while (std::getline(stream, name, ','))
            if (!name.empty())
                names.push_back(utf8ToWin1252(name));
    }
    return names;
}

TExpMasterTable &masterNamed(TExportTemplate &tpl, const std::string &name)
{
    int index = tpl.IndexOfMaster(name);
    if (index < 0)
        throw UsageError("la plantilla no tiene la tabla maestra " + win1252ToUtf8(name));
    return *tpl.MasterTables[static_cast<size_t>(index)];
}

// A bound as the user types it, read the way the field's editor reads it.
Value boundFromText(const std::string &text, uint8_t type)
{
    auto fail = [&]() -> Value {
        throw UsageError("valor no válido para el filtro: " + win1252ToUtf8(text));
    };
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: {
        auto v = parseInteger(text);
        return v ? Value::integer(*v) : fail();
    }
    case ftFloat: {
        auto v = parseDouble(text);
        if (!v) {
            std::string comma = text;
            for (char &c : comma)
                if (c == '.')
                    c = ',';
            v = parseDouble(comma);
        }
        return v ? Value::real(*v) : fail();
    }
    case ftBoolean:
        try {
            return Value::boolean(valueToBoolean(Value::text(text)));
        } catch (const Error &) {
            return fail();
        }
    case ftDate: {
        auto d = parseDate(text);
        return d ? Value::dateTime(encodeDateTime(*d)) : fail();
    }
    case ftTime: {
        auto t = parseTime(text);
        return t ? Value::timeOfDay(encodeDateTime(*t)) : fail();
    }
    case ftDateTime: {
        auto dt = parseDateTime(text);
        return dt ? Value::dateTime(*dt) : fail();
    }
    default:
        return Value::text(text);
    }
}

// Bounds read from the template file are texts in the regional form; the
// SQL needs them as the field's kind, as the window's editors would give them.
void convertTemplateBounds(TExportTemplate &tpl)
{
    for (auto &master : tpl.MasterTables) {
        for (auto &field : master->Filter->FilterFields) {
            for (Value *bound : {&field->Min, &field->Max}) {
                if (bound->kind() == Value::Kind::Text && !bound->textValue().empty())
                    *bound = boundFromText(bound->textValue(), field->Field->Type);
            }
        }
    }
}

void applyFilter(TExportTemplate &tpl, const std::string &argument)
{
    std::string text = utf8ToWin1252(argument);
    size_t dot = text.find('.');
    size_t eq = text.find('=');
    size_t range = eq == std::string::npos ? eq : text.find("..", eq + 1);
    if (dot == std::string::npos || eq == std::string::npos || dot > eq
        || range == std::string::npos)
        throw UsageError("filtro no válido (MAESTRA.CAMPO=MIN..MAX): " + argument);
    TExpMasterTable &master = masterNamed(tpl, text.substr(0, dot));
    std::string fieldName = text.substr(dot + 1, eq - dot - 1);
    int index = master.Filter->IndexOfField(fieldName);
    if (index < 0)
        throw UsageError("la tabla " + win1252ToUtf8(master.TableName)
                         + " no tiene el campo de filtro " + win1252ToUtf8(fieldName));
    TFilterField &field = *master.Filter->FilterFields[static_cast<size_t>(index)];
    field.Min = boundFromText(text.substr(eq + 1, range - eq - 1), field.Field->Type);
    field.Max = boundFromText(text.substr(range + 2), field.Field->Type);
}

void openDatabase(db::Connection &connection, const Options &options)
{
    connection.setDatabaseName(options.value("database"));
    connection.setUserName(options.value("user", "SYSDBA"));
    connection.open();
}

void attachReport(TTableExporter &exporter, TerminalReport &report)
{
    exporter.ProcessBar = &report;
    exporter.StatusBar = &report;
    exporter.Incident = [&report](const std::string &m, const TExpFilter *f, int kind) {
        report.incident(m, f, kind);
    };
}

// The data are committed whatever happens here: a failure is a problem of
// the run, not of the import.
void reportGeneratorSync(db::Connection &connection, TerminalReport &report)
{
    try {
        for (const GeneratorMove &move : syncGenerators(connection))
            report.incident("Generador " + move.generator + ": de " +
                                std::to_string(move.oldValue) + " a " +
                                std::to_string(move.newValue),
                            nullptr, 0);
    } catch (const Error &e) {
        report.incident(std::string("Algún problema con la Base de Datos: "_w) + e.what(), nullptr,
                        1);
    }
}

} // namespace

void loadRunTemplate(TExportTemplate &tpl, const Options &options)
{
    std::string templatePath = options.value("template");
    if (!std::filesystem::exists(templatePath))
        throw Error("El fichero de plantilla " + utf8ToWin1252(templatePath) + " no existe");
    tpl.FileName = templatePath;
    tpl.Load();

    std::vector<std::string> selected = splitList(options.values("select"));
    for (auto &master : tpl.MasterTables)
        master->Selected = selected.empty();
    for (const std::string &name : selected)
        masterNamed(tpl, name).Selected = true;
    convertTemplateBounds(tpl);
    for (const std::string &argument : options.values("filter"))
        applyFilter(tpl, argument);
}

int runExport(const std::vector<std::string> &args)
{
    Options options(args, {"database", "template", "output", "select", "filter", "update", "user"});
    if (options.has("help")) {
        std::cout << exportHelp;
        return 0;
    }
    if (!options.positional().empty())
        throw UsageError("argumento inesperado: " + options.positional().front());
    std::string output = options.value("output");

    db::Connection connection;
    db::Transaction transaction(connection);
    db::Query query(transaction);
    TTableExporter exporter;
    TExportTemplate &tpl = *exporter.Template;
    tpl.Database->Query = &query;
    loadRunTemplate(tpl, options);
    for (const std::string &name : splitList(options.values("update")))
        masterNamed(tpl, name).UpdateMode = true;

    openDatabase(connection, options);
    TerminalReport report;
    attachReport(exporter, report);
    for (const auto &master : tpl.MasterTables)
        if (master->Selected)
            report.incident(master->DisplayName(), master->Filter.get(), 0);

    FixedFiles files(output);
    ExportOutcome outcome = RunExport(exporter, files);
    report.finish();
    transaction.commit();
    if (outcome != ExportOutcome::Written) {
        std::cerr << "dravel: No ha habido resultados!\n";
        return 2;
    }
    return report.problems() > 0 ? 1 : 0;
}

int runImport(const std::vector<std::string> &args)
{
    Options options(args, {"database", "error-log", "user"}, {"help", "retry", "sync-generators"});
    if (options.has("help")) {
        std::cout << importHelp;
        return 0;
    }
    if (options.positional().size() != 1)
        throw UsageError("indique un fichero de datos (dravel import --help)");
    const std::string &input = options.positional().front();

    db::Connection connection;
    openDatabase(connection, options);
    openImportConnection(connection);
    db::Transaction transaction(connection);
    db::Statement statement(transaction);
    TTableExporter exporter;
    exporter.SQL = &statement;
    exporter.RetryForeignKeys = options.has("retry");
    TerminalReport report;
    attachReport(exporter, report);

    FixedFiles files(input);
    ImportResult result;
    ImportOutcome outcome =
        RunImport(exporter, files, options.value("error-log", "error.log"), &result);
    if (options.has("sync-generators") && result.committed)
        reportGeneratorSync(connection, report);
    report.finish();
    if (outcome == ImportOutcome::EmptyFile)
        return 0;
    if (!result.committed)
        return 2;
    return result.failed > 0 || report.problems() > 0 ? 1 : 0;
}

} // namespace dravel::cli
