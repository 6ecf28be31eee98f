/*
 * Takes templates built in the window through the dravel program and checks which rows arrive in a
 * second, empty database. Both tests follow one path: choose tables and filter fields, enter
 * bounds in the modal dialog, save the template, release the databases, then run export and import
 * as separate processes. The dialog is worked from a timer callback, because the action that opens
 * it does not return until it is closed. The window and the connections have to be gone before the
 * first command starts, or the program could not open the databases.
 */
#include "BuilderFixture.h"
#include "NamedWidgets.h"
#include "ScriptedPrompts.h"
#include "support/Process.h"

#include "ui/FFilterField.h"
#include "ui/FilterEditors.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>

using namespace dravel;
using dravel::test::named;
using dravel::test::BuilderTest;

namespace {

// Returns the exit status and appends to output, so a failing import also prints what the export
// before it said.
int runDravel(const std::string &args, std::string &output)
{
    const test::ProcessRun run = test::runProcess(std::string(DRAVEL_BINARY) + " " + args);
    output += run.output;
    return run.status;
}

} // namespace

// A template made in the window, with a slave and a filter field whose
// bounds are typed into the filter-field dialog, exports with dravel export
// exactly the rows it describes, and they arrive in an empty copy.
TEST_F(BuilderTest, TemplateBuiltInTheWindowExportsAndImports)
{
    // With bounds 1 to 5 on CODIGO, Ana (1) and Luis (5) are exported and Eva (8) is not, so the
    // upper bound is inclusive. The sales follow their client: number 1 belongs to client 5 and
    // goes along, number 2 belongs to client 8 and stays behind.
    database.exec({"INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES (1, 'Ana')",
                   "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES (5, 'Luis')",
                   "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES (8, 'Eva')",
                   "INSERT INTO VENTAS VALUES ('A', 1, 5)",
                   "INSERT INTO VENTAS VALUES ('A', 2, 8)"});
    test::ScriptedPrompts prompts;

    addMasters({"CLIENTES"});
    // The slave table and the filter field are attached to the selected master, so CLIENTES has to
    // be selected before either is moved.
    select(lbMasterTables(), {"CLIENTES"});
    select(lbTables(), {"VENTAS"});
    ASSERT_TRUE(window->runAction(action("acPasarTablaEsclava")));
    select(lbMasterTables(), {"CLIENTES"});
    select(lbFields(), {"CODIGO"});
    ASSERT_TRUE(window->runAction(action("acPasarCampoFiltro")));
    lvFilterFields()->topLevelItem(0)->setSelected(true);

    bool edited = false;
    // Armed before the action runs, since runAction() blocks inside the dialog's own event loop.
    // That loop is what fires the zero timeout, at a moment when the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFFilterField *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        SetEditorValue(named<QWidget>(*dialog, "minEditor"), Value::integer(1));
        SetEditorValue(named<QWidget>(*dialog, "maxEditor"), Value::integer(5));
        named<QPushButton>(*dialog, "btnAceptar")->click();
        // A failed ASSERT in the callback only leaves the callback. The flag is set last, so
        // checking it outside shows that the whole script ran.
        edited = true;
    });
    // Building the template has already marked it as modified; clearing the flag ties the check
    // below to the dialog's edit alone. The edit turns it on again, which save as needs.
    tpl().Modified = false;
    ASSERT_TRUE(window->runAction(action("acEditFilterField")));
    ASSERT_TRUE(edited);
    EXPECT_TRUE(tpl().Modified);
    // Columns 3 and 4 of the filter list show the lower and the upper bound.
    EXPECT_EQ(lvFilterFields()->topLevelItem(0)->text(3), "1");
    EXPECT_EQ(lvFilterFields()->topLevelItem(0)->text(4), "5");

    const std::string templateFile = database.dir().file("clientes.vmt").string();
    prompts.fileAnswers.push_back(QString::fromStdString(templateFile));
    ASSERT_TRUE(window->runAction(action("acSaveAs")));
    ASSERT_TRUE(prompts.shown.filter("error").isEmpty()) << prompts.shown.join("\n").toStdString();

    // The embedded engine lets one process at a time open a database.
    window.reset();
    database.connection().close();
    // The copy has the same tables but no rows, and it is closed at once so that the import
    // process can open it.
    test::TempDatabase copy(test::builderSchema);
    copy.connection().close();

    const std::string data = database.dir().file("clientes.vmd").string();
    std::string output;
    ASSERT_EQ(runDravel("export --database " + database.name() + " --template " + templateFile +
                            " --output " + data,
                        output),
              0)
        << output;
    ASSERT_EQ(runDravel("import --database " + copy.name() + " " + data, output), 0) << output;

    EXPECT_EQ(copy.column("SELECT NOMBRE FROM CLIENTES ORDER BY CODIGO"),
              (std::vector<std::string>{"Ana", "Luis"}));
    EXPECT_EQ(copy.column("SELECT NUMERO FROM VENTAS"), (std::vector<std::string>{"1"}));
}

namespace {

// Opens the filter-field dialog on the selected filter field and types the
// bounds into its editors as a person does.
void typeBounds(TFMainTemplate &window, int row, const char *min, const char *max)
{
    // The edit action works on the selected filter field, so any earlier selection is dropped
    // before this row is chosen.
    named<FilterFieldView>(window, "lvFilterFields")->clearSelection();
    named<FilterFieldView>(window, "lvFilterFields")->topLevelItem(row)->setSelected(true);
    bool typed = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFFilterField *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Both editors are expected to be line edits, as those for dates and times are; a check
        // box or a memo would make the cast below give null.
        for (auto [editor, keys] : {std::pair{named<QWidget>(*dialog, "minEditor"), min},
                                    {named<QWidget>(*dialog, "maxEditor"), max}}) {
            editor->setFocus();
            // A new editor already holds a value. Selecting it all makes the keys replace that
            // value instead of being inserted into it.
            qobject_cast<QLineEdit *>(editor)->selectAll();
            QTest::keyClicks(editor, keys);
        }
        named<QPushButton>(*dialog, "btnAceptar")->click();
        typed = true;
    });
    ASSERT_TRUE(window.runAction(named<QAction>(window, "acEditFilterField")));
    ASSERT_TRUE(typed);
}

// Collects the Min and Max lines in file order, without their indentation or line ends: a
// tab-indented Min=09:30:21 comes back as just that text.
std::vector<std::string> boundLines(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The file is read in binary mode, so the carriage return of a CRLF line end is still
        // there and would spoil the comparison.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Empty lines and lines of tabs alone have no start and are skipped; calling compare()
        // with npos would throw.
        const size_t start = line.find_first_not_of('\t');
        if (start != std::string::npos &&
            (line.compare(start, 4, "Min=") == 0 || line.compare(start, 4, "Max=") == 0))
            lines.push_back(line.substr(start));
    }
    return lines;
}

} // namespace

// Date, time and date-time bounds typed into the builder are saved as
// typed, in whole seconds, and dravel export selects exactly the rows
// inside them, to the second.
TEST(BuilderRoundTrip, TypedDateAndTimeBoundsExportWithTheCommand)
{
    const std::initializer_list<std::string> schema = {
        "CREATE TABLE AGENDA (ID INTEGER NOT NULL PRIMARY KEY, DIA DATE, HORA TIME, "
        "MOMENTO TIMESTAMP)"};
    test::TempDatabase database(schema);
    // Each rejected row fails just one bound. Row 1 is too early by date, row 3 is one second
    // short of 09:30:21, and row 5 is one second past 08:00:00. Row 2 sits on the lower date bound
    // and row 4 on all three upper bounds, so those two arrive only if the limits are inclusive.
    database.exec({
        "INSERT INTO AGENDA VALUES (1, '2023-06-10', '09:45:00', '2023-06-15 15:00:00')",
        "INSERT INTO AGENDA VALUES (2, '2023-06-15', '09:45:00', '2023-06-15 15:00:00')",
        "INSERT INTO AGENDA VALUES (3, '2023-06-16', '09:30:20', '2023-06-15 15:00:00')",
        "INSERT INTO AGENDA VALUES (4, '2023-06-20', '10:00:00', '2023-06-16 08:00:00')",
        "INSERT INTO AGENDA VALUES (5, '2023-06-16', '09:45:00', '2023-06-16 08:00:01')",
    });
    test::ScriptedPrompts prompts;
    auto window = std::make_unique<TFMainTemplate>(database.name());
    named<QListWidget>(*window, "lbTables")->setCurrentRow(0);
    ASSERT_TRUE(window->runAction(named<QAction>(*window, "acPasarTablaMaestra")));
    named<BuilderList>(*window, "lbMasterTables")->setCurrentRow(0);
    // The list may come with a selection of its own. Rows 1 to 3 are DIA, HORA and MOMENTO; row 0,
    // the key ID, must not become a filter field.
    named<BuilderList>(*window, "lbFields")->clearSelection();
    for (int row = 1; row <= 3; ++row)
        named<BuilderList>(*window, "lbFields")->item(row)->setSelected(true);
    ASSERT_TRUE(window->runAction(named<QAction>(*window, "acPasarCampoFiltro")));
    ASSERT_EQ(named<FilterFieldView>(*window, "lvFilterFields")->topLevelItemCount(), 3);

    typeBounds(*window, 0, "15/06/2023", "20/06/2023");
    typeBounds(*window, 1, "09:30:21", "10:00:00");
    typeBounds(*window, 2, "15/06/2023 - 14:10", "16/06/2023 - 08:00");
    // The mask has no room for seconds, so 14:10 is stored as 14:10:00 and shown that way.
    EXPECT_EQ(named<FilterFieldView>(*window, "lvFilterFields")->topLevelItem(2)->text(3),
              "15/06/2023 14:10:00");

    const std::string templateFile = database.dir().file("agenda.vmt").string();
    prompts.fileAnswers.push_back(QString::fromStdString(templateFile));
    ASSERT_TRUE(window->runAction(named<QAction>(*window, "acSaveAs")));
    ASSERT_TRUE(prompts.shown.filter("error").isEmpty()) << prompts.shown.join("\n").toStdString();
    // The file separates date and time with a single space, not with the dash of the mask, and
    // each time carries its seconds.
    EXPECT_EQ(boundLines(templateFile),
              (std::vector<std::string>{"Min=15/06/2023", "Max=20/06/2023", "Min=09:30:21",
                                        "Max=10:00:00", "Min=15/06/2023 14:10:00",
                                        "Max=16/06/2023 08:00:00"}));

    // Both databases are released before the commands run, for the same reason as in the test
    // above.
    window.reset();
    database.connection().close();
    test::TempDatabase copy(schema);
    copy.connection().close();
    const std::string data = database.dir().file("agenda.vmd").string();
    std::string output;
    ASSERT_EQ(runDravel("export --database " + database.name() + " --template " + templateFile +
                            " --output " + data,
                        output),
              0)
        << output;
    ASSERT_EQ(runDravel("import --database " + copy.name() + " " + data, output), 0) << output;
    EXPECT_EQ(copy.column("SELECT ID FROM AGENDA ORDER BY ID"),
              (std::vector<std::string>{"2", "4"}));
}
