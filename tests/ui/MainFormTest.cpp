/*
 * Drives the main window as a person would, against a database and template made for each test.
 * Helpers refresh the window's actions before each click, because their enabled state changes in
 * updateActions, and then wait for the run, which works on a thread of its own. Outcomes are read
 * from the incident list, the scripted prompts, the files written and the database itself. Several
 * tests compare the window's export with the command's, byte for byte. The closing tests read the
 * settings file and load the library by path, as a host program does.
 */
#include "NamedWidgets.h"
#include "ScriptedPrompts.h"
#include "support/ChildProcess.h"
#include "support/EndMarks.h"
#include "support/Process.h"
#include "support/TempDatabase.h"

#include "db/CodePage.h"
#include "db/Error.h"
#include "model/ExportTemplate.h"
#include "ui/FMain.h"
#include "ui/IncidentList.h"
#include "ui/IniBoolean.h"
#include "ui/MainFormSettings.h"
#include "ui/MainStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <future>
#include <thread>
#include <unistd.h>

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace dravel;
using dravel::test::named;

namespace {

// The array behind an initializer_list declared like this lives as long as the list, here until
// the program ends, so it can serve the fixture and the import targets alike.
const std::initializer_list<std::string> schema = {
    "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20))",
    "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER)",
    "CREATE TABLE ARTICULOS (CODIGO INTEGER NOT NULL PRIMARY KEY, ALTA DATE)",
};

// Types agree with the columns above: 3 for INTEGER, 24 for VARCHAR, 9 for DATE. The decimal comma
// test adds 8 for NUMERIC.
std::unique_ptr<TTableField> field(const char *name, uint8_t type, bool key = false)
{
    auto f = std::make_unique<TTableField>();
    f->Name = name;
    f->Type = type;
    f->PrimaryKey = key;
    return f;
}

// Adds a range to a master's filter. The bounds are given as text, the form in which a template
// file returns them, and the field's type says how to read them.
void addFilterField(TExpMasterTable &master, const char *name, uint8_t type,
                    const std::string &alias, const char *min, const char *max)
{
    auto filterField = std::make_unique<TFilterField>();
    filterField->Field = field(name, type);
    filterField->Alias = alias;
    filterField->Min = Value::text(min);
    filterField->Max = Value::text(max);
    // A plain pointer back to the filter that is about to own this field. It stays valid as long
    // as the master keeps that filter.
    filterField->Filter = master.Filter.get();
    master.Filter->FilterFields.push_back(std::move(filterField));
}

// Clientes (alias) with slave VENTAS and a filter on CODIGO; ARTICULOS
// without alias, filtered on CODIGO and ALTA.
void writeTemplate(const std::string &path, const char *altaMin = "01/01/2020")
{
    TExportTemplate tpl;
    tpl.Name = "Prueba";
    tpl.Author = "Tests";
    auto clientes = std::make_unique<TExpMasterTable>();
    clientes->TableName = "CLIENTES";
    clientes->Alias = "Clientes";
    clientes->Fields.push_back(field("CODIGO", 3, true));
    clientes->Fields.push_back(field("NOMBRE", 24));
    addFilterField(*clientes, "CODIGO", 3, "Código"_w, "1", "9");
    auto ventas = std::make_unique<TExpSlaveTable>();
    ventas->TableName = "VENTAS";
    ventas->Fields.push_back(field("NUMERO", 3, true));
    ventas->Fields.push_back(field("CODIGO", 3));
    // Moving the unique_ptr later does not move the table it points to, so this back pointer holds
    // after the master goes into the template.
    ventas->Master = clientes.get();
    clientes->SlaveTables.push_back(std::move(ventas));
    tpl.MasterTables.push_back(std::move(clientes));

    auto articulos = std::make_unique<TExpMasterTable>();
    articulos->TableName = "ARTICULOS";
    articulos->Fields.push_back(field("CODIGO", 3, true));
    articulos->Fields.push_back(field("ALTA", 9));
    addFilterField(*articulos, "CODIGO", 3, "", "1", "99");
    // The one bound a caller can choose: tests plant a date that does not read here, or one above
    // the maximum of 31/12/2024.
    addFilterField(*articulos, "ALTA", 9, "Alta", altaMin, "31/12/2024");
    tpl.MasterTables.push_back(std::move(articulos));
    tpl.FileName = path;
    tpl.Save();
}

// Reads in binary, so line ends and accented bytes arrive as written. A file that does not exist
// gives an empty string, which is why tests check existence or content before comparing two files.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The contrast ratio of two colours as WCAG defines it, 1 to 21.
double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        // Undoes the gamma of an sRGB channel, which runs from 0 to 1, since luminance adds up
        // linear light.
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. The 0.05 also keeps
    // black from dividing by zero: white on black is 1.05 / 0.05 = 21, and a colour on itself is
    // 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

using CommandRun = test::ProcessRun;

// Runs a command to its end and gives its exit status and output.
CommandRun run(const std::string &command)
{
    return test::runProcess(command);
}

// Common ground of the window tests: a filled database, a template file, a folder for the
// placement and scripted answers to the dialogs. The helpers reach widgets by object name, so
// renaming one in the window breaks them.
class MainForm : public testing::Test
{
protected:
    MainForm() : database(schema)
    {
        // Clients 1, 2 and 5 all fall in the template's range 1 to 9, and the article's number and
        // date fall in theirs, so an unchanged template exports every row.
        database.exec({"INSERT INTO CLIENTES VALUES (1, 'Ana')",
                       "INSERT INTO CLIENTES VALUES (2, 'Luis')",
                       "INSERT INTO CLIENTES VALUES (5, 'Eva')",
                       "INSERT INTO VENTAS VALUES (10, 1)", "INSERT INTO VENTAS VALUES (11, 5)",
                       "INSERT INTO ARTICULOS VALUES (3, '2021-06-01')"});
        // The window and the command open connections of their own; a test that wants to look
        // inside afterwards opens this one again.
        database.connection().close();
        templatePath = database.dir().file("t.vmt").string();
        writeTemplate(templatePath);
        // The window's placement goes to a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(database.dir().path().string()));
    }

    // Builds the window on the fixture's database and template and lets its first events run. A
    // test that rewrites the template must do so before this call, as the file is read on
    // creation.
    std::unique_ptr<TFMain> open()
    {
        auto window = std::make_unique<TFMain>(nullptr, database.name(), templatePath);
        window->show();
        QApplication::processEvents();
        return window;
    }

    // What the user does between two idle moments of the event loop.
    static void click(TFMain &w, QAbstractButton *button)
    {
        // Stands for the idle moment in which the window refreshes its actions. A click on a
        // button that is still disabled would do nothing.
        w.updateActions();
        button->click();
    }
    // A run works on a thread of its own: the trigger returns once it has
    // ended, as a person sees it end.
    static void trigger(TFMain &w, QAction *action)
    {
        w.updateActions();
        // A disabled action ignores this, and the wait then returns at once; the test notices
        // through the missing incidents.
        action->trigger();
        waitForTheRun(w);
    }
    static void waitForTheRun(TFMain &w)
    {
        // Waits by running the event loop, which the window needs to take in what the run's thread
        // reports. A blocking wait here would keep the run from ending. On a timeout the ASSERT
        // leaves this helper, not the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.running(); }, 60000)) << "the run did not end";
    }

    // The window's parts, found by their object names as a user's tools
    // find them.
    static QListWidget *masters(TFMain &w) { return named<QListWidget>(w, "lbMasterTables"); }
    static IncidentList *incidents(TFMain &w) { return named<IncidentList>(w, "lvExportInfo"); }
    static QAction *action(TFMain &w, const char *name) { return named<QAction>(w, name); }
    static QListWidgetItem *item(TFMain &w, int row) { return masters(w)->item(row); }
    // The row has to exist: item() gives null for one out of range.
    static void tick(TFMain &w, int row) { item(w, row)->setCheckState(Qt::Checked); }
    // A filter editor by the name the window gives it.
    static QWidget *filterEditor(TFMain &w, const std::string &field, bool maximum)
    {
        // For example ControlMinCODIGO. Both masters have a field CODIGO, so the name leads to the
        // editor of the master that is current.
        const std::string name = (maximum ? "ControlMax" : "ControlMin") + field;
        return named<QWidget>(w, name.c_str());
    }
    static QLineEdit *edit(TFMain &w, const char *name, bool maximum)
    {
        // Null when the editor is no line edit, such as a check box or a memo.
        return qobject_cast<QLineEdit *>(filterEditor(w, name, maximum));
    }
    // Replaces the whole text of an editor with typed keys, so that the window sees real input
    // instead of a setText.
    static void type(QLineEdit *editor, const QString &text)
    {
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    test::TempDatabase database;
    std::string templatePath;
    // Answers file dialogs from fileAnswers, using each answer once; with none left the dialog
    // counts as cancelled. What was shown is kept as text with a prefix: error, information, save
    // or open.
    test::ScriptedPrompts prompts;
};

TEST_F(MainForm, OpensAtItsSizesWithTheTemplate)
{
    auto w = open();
    EXPECT_EQ(w->width(), 600);
    EXPECT_GE(w->height(), 550);
    EXPECT_EQ(w->windowTitle(), "Exportación Datos Firebird");
    EXPECT_EQ(named<QLabel>(*w, "lbTemplateName")->text(), "Prueba");
    EXPECT_EQ(named<MainStatusBar>(*w, "sbMain")->templateName(), "t.vmt");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(named<MainStatusBar>(*w, "sbMain")->panel(i)->width(),
                  MainStatusBar::panelWidths[i]);
    // The filter area and its title fill the height of the list beside them, with one pixel
    // between.
    EXPECT_EQ(named<QScrollArea>(*w, "sbFiltro")->height(),
              masters(*w)->height() - named<QFrame>(*w, "pnFilterTitle")->height() - 1);
    ASSERT_EQ(masters(*w)->count(), 2);
    // A master is listed by its alias, or by its table name when it has none.
    EXPECT_EQ(item(*w, 0)->text(), "Clientes");
    EXPECT_EQ(item(*w, 1)->text(), "ARTICULOS");
    // The window is the current one: AddIncident writes to it.
    AddIncident("Aviso", nullptr, IncidentKind::Information);
    EXPECT_EQ(incidents(*w)->messages(), QStringList({"Aviso"}));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
}

TEST_F(MainForm, ValidationListsEachTickedMasterWithItsRanges)
{
    auto w = open();
    tick(*w, 0);
    tick(*w, 1);
    // Makes ARTICULOS current, which builds the editors of its filter; ticking alone does not.
    masters(*w)->setCurrentRow(1);
    // Two rows of editors, 30 pixels apart, minimum at 100 and maximum at 250.
    for (auto [name, row] : {std::pair{"CODIGO", 1}, {"ALTA", 2}}) {
        ASSERT_TRUE(filterEditor(*w, name, false)) << name;
        // Row 1 lies at 30 and row 2 at 60; row 0 is left free.
        EXPECT_EQ(filterEditor(*w, name, false)->pos(), QPoint(100, 30 * row));
        EXPECT_EQ(filterEditor(*w, name, true)->pos(), QPoint(250, 30 * row));
    }
    QStringList captions;
    for (auto label : named<QWidget>(*w, "pnFieldNames")->findChildren<QLabel *>())
        captions << label->text();
    // Each caption appears twice because minimum and maximum have a label each. CODIGO has no
    // alias here, so its name is shown.
    EXPECT_EQ(captions, QStringList({"CODIGO", "CODIGO", "Alta", "Alta"}));
    type(edit(*w, "CODIGO", true), "50");

    w->updateActions();
    trigger(*w, action(*w, "acValidate"));
    // Clientes was never the current master, so its range comes straight from the template, while
    // the typed 50 replaces the 99 of ARTICULOS.
    EXPECT_EQ(incidents(*w)->messages(),
              QStringList({"Tabla Clientes", "Código  -  Desde: 1 hasta: 9", "Tabla ARTICULOS",
                           "CODIGO  -  Desde: 1 hasta: 50",
                           "Alta  -  Desde: 01/01/2020 hasta: 31/12/2024"}));
    // Range rows carry neither icon nor time.
    QTreeWidgetItem *range = incidents(*w)->topLevelItem(4);
    // Row 4 is the range of Alta and row 2 the heading of ARTICULOS, counting from 0 in the list
    // above.
    EXPECT_TRUE(range->icon(0).isNull());
    EXPECT_TRUE(range->text(1).isEmpty());
    EXPECT_FALSE(incidents(*w)->topLevelItem(2)->icon(0).isNull());
    EXPECT_EQ(incidents(*w)->topLevelItem(2)->text(1).size(), 8); // hh:mm:ss
}

// The export is allowed only on ranges that were validated. Ticking more masters keeps the
// validation; changing a bound undoes it until Validar runs again.
TEST_F(MainForm, FilterChangesNeedANewValidationButSelectionActionsDoNot)
{
    auto w = open();
    tick(*w, 0);
    masters(*w)->setCurrentRow(0);
    w->updateActions();
    EXPECT_FALSE(action(*w, "acDravel")->isEnabled());
    trigger(*w, action(*w, "acValidate"));
    // Enabled states are only current after this call, so it precedes every check of an action.
    w->updateActions();
    EXPECT_TRUE(action(*w, "acDravel")->isEnabled());

    // Ctrl+A ticks every master. Afterwards there is nothing left to select, so the action itself
    // is disabled.
    QTest::keyClick(w.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(item(*w, 1)->checkState() == Qt::Checked);
    w->updateActions();
    EXPECT_TRUE(action(*w, "acDravel")->isEnabled());
    EXPECT_FALSE(action(*w, "acSelectAll")->isEnabled());

    type(edit(*w, "CODIGO", false), "2");
    w->updateActions();
    EXPECT_FALSE(action(*w, "acDravel")->isEnabled());
    trigger(*w, action(*w, "acValidate"));
    w->updateActions();
    EXPECT_TRUE(action(*w, "acDravel")->isEnabled());
    // What was typed counts, though the focus never left the editor.
    EXPECT_EQ(incidents(*w)->messages().at(1), "Código  -  Desde: 2 hasta: 9");
}

TEST_F(MainForm, ImportModeGreysTheChoicesAndAllowsTheRun)
{
    auto w = open();
    // The two mode boxes exclude each other: checking this one clears cbExportar.
    click(*w, named<QCheckBox>(*w, "cbImportar"));
    w->updateActions();
    EXPECT_FALSE(named<QCheckBox>(*w, "cbExportar")->isChecked());
    EXPECT_FALSE(masters(*w)->isEnabled());
    EXPECT_FALSE(named<QScrollArea>(*w, "sbFiltro")->isEnabled());
    EXPECT_EQ(masters(*w)->palette().color(QPalette::Base), QColor(202, 198, 189));
    // Greyed, the masters stay readable: a contrast of at least 3:1.
    for (QWidget *greyed :
         {static_cast<QWidget *>(masters(*w)), named<QScrollArea>(*w, "sbFiltro")->widget()})
        EXPECT_GE(contrast(greyed->palette().color(QPalette::Disabled, QPalette::Text),
                           QColor(202, 198, 189)),
                  3.0)
            << greyed->objectName().toStdString();
    // The highlighted row has a pair of colours of its own, which has to remain readable too.
    const QPalette list = masters(*w)->palette();
    EXPECT_GE(contrast(list.color(QPalette::Disabled, QPalette::HighlightedText),
                       list.color(QPalette::Disabled, QPalette::Highlight)),
              3.0);
    // An import needs no validation, as the file decides what is read in; the same action serves
    // both modes under another caption.
    EXPECT_TRUE(action(*w, "acDravel")->isEnabled());
    EXPECT_EQ(action(*w, "acDravel")->text(), "&Importar");
    EXPECT_EQ(action(*w, "acDravel")->data().toInt(), 1);
    EXPECT_FALSE(action(*w, "acValidate")->isEnabled());

    click(*w, named<QCheckBox>(*w, "cbExportar"));
    w->updateActions();
    EXPECT_TRUE(masters(*w)->isEnabled());
    EXPECT_EQ(masters(*w)->palette().color(QPalette::Base), QColor(240, 240, 240));
    EXPECT_EQ(action(*w, "acDravel")->text(), "&Exportar");
    // Nothing was validated, so the run is disabled again once the window is back in export mode.
    EXPECT_FALSE(action(*w, "acDravel")->isEnabled());
}

TEST_F(MainForm, EnterAndEscapeMoveBetweenEditorsWhichShowTheFocusColour)
{
    auto w = open();
    w->activateWindow();
    masters(*w)->setCurrentRow(1);
    QWidget *min = filterEditor(*w, "CODIGO", false);
    QWidget *max = filterEditor(*w, "CODIGO", true);
    min->setFocus();
    // The focus change has to be delivered before the colour can follow it.
    QApplication::processEvents();
    EXPECT_EQ(min->palette().color(QPalette::Base), QColor(255, 233, 74));
    QTest::keyClick(min, Qt::Key_Return);
    EXPECT_TRUE(max->hasFocus());
    EXPECT_EQ(max->palette().color(QPalette::Base), QColor(255, 233, 74));
    EXPECT_NE(min->palette().color(QPalette::Base), QColor(255, 233, 74));
    // In an editor with one before it, Escape steps back; it must not reach the window, which
    // would close.
    QTest::keyClick(max, Qt::Key_Escape);
    EXPECT_TRUE(min->hasFocus());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainForm, LeavingTheFilterAreaKeepsTheValuesOfEachMaster)
{
    auto w = open();
    masters(*w)->setCurrentRow(0);
    type(edit(*w, "CODIGO", false), "3");
    masters(*w)->setFocus(); // leaves the filter area
    masters(*w)->setCurrentRow(1);
    // The same field name in another master, with its own bound: the 3 typed for Clientes must not
    // appear here.
    EXPECT_EQ(edit(*w, "CODIGO", false)->text(), "1");
    // The update choice belongs to the current master, here ARTICULOS, and is put back each time
    // that master is chosen.
    click(*w, named<QCheckBox>(*w, "cbUpdateTable"));
    masters(*w)->setCurrentRow(0);
    EXPECT_EQ(edit(*w, "CODIGO", false)->text(), "3");
    EXPECT_FALSE(named<QCheckBox>(*w, "cbUpdateTable")->isChecked());
    masters(*w)->setCurrentRow(1);
    EXPECT_TRUE(named<QCheckBox>(*w, "cbUpdateTable")->isChecked());
}

// The window's export writes the same file as the command for the same
// choices; a second run that is cancelled writes nothing.
TEST_F(MainForm, ExportsWhatTheCommandExports)
{
    const std::string windowFile = database.dir().file("window.vmd").string();
    {
        auto w = open();
        tick(*w, 0);
        // ARTICULOS's date range is never shown: it reaches the SQL as read
        // from the template.
        tick(*w, 1);
        masters(*w)->setCurrentRow(0);
        type(edit(*w, "CODIGO", false), "1");
        type(edit(*w, "CODIGO", true), "2");
        click(*w, named<QCheckBox>(*w, "cbUpdateTable"));
        trigger(*w, action(*w, "acValidate"));
        prompts.fileAnswers = {QString::fromStdString(windowFile)};
        bool busyDuringDialog = false;
        // Called while the file dialog is up, the one moment when the test can look at the window
        // in the middle of a run. The run counts as active and the window cannot be left.
        prompts.onPrompt = [&](const QString &) {
            w->updateActions();
            busyDuringDialog = w->running() && !action(*w, "acExit")->isEnabled();
        };
        trigger(*w, action(*w, "acDravel"));
        EXPECT_TRUE(busyDuringDialog);
        EXPECT_TRUE(action(*w, "acExit")->isEnabled()); // no longer busy
        ASSERT_EQ(prompts.fileDialogs.size(), 1);
        EXPECT_EQ(prompts.fileDialogs[0].caption, "Guardar Fichero de Exportación ...");
        EXPECT_EQ(prompts.fileDialogs[0].filter,
                  "Fichero de Exportación de Datos Velmor (*.vmd);;Todos los ficheros (*.*)");
        EXPECT_EQ(prompts.fileDialogs[0].defaultSuffix, "vmd");
        EXPECT_TRUE(prompts.fileDialogs[0].confirmOverwrite);
        QStringList messages = incidents(*w)->messages();
        // The validation left five rows, two tables and three ranges, so the run's own messages
        // begin at index 5.
        EXPECT_EQ(messages.mid(5),
                  QStringList({"Comienzo del proceso de exportación",
                               "Fichero resultante " + QString::fromStdString(windowFile),
                               "Fin del proceso de exportación"}));
        EXPECT_EQ(named<MainStatusBar>(*w, "sbMain")->progressText(),
                  "Traspasando ARTICULOS (2 de 2)");
        EXPECT_EQ(named<MainStatusBar>(*w, "sbMain")->pbProcessIE->value(), 2);

        prompts.onPrompt = {};
        // The only file answer was used up by the first run, so this dialog is cancelled. Its
        // messages start at 5 + 3 = 8.
        trigger(*w, action(*w, "acDravel")); // cancelled
        EXPECT_EQ(incidents(*w)->messages().mid(8),
                  QStringList({"Comienzo del proceso de exportación", "Proceso cancelado",
                               "Fin del proceso de exportación"}));
    }
    const std::string commandFile = database.dir().file("command.vmd").string();
    // The same choices as options: both masters, update for CLIENTES, and 1 to 2 for its code. The
    // ranges of ARTICULOS are not given, so both sides take them from the template.
    CommandRun command =
        run(std::string(DRAVEL_BINARY) + " export --database " + database.name() + " --template " +
            templatePath + " --output " + commandFile +
            " --select CLIENTES,ARTICULOS --update CLIENTES --filter CLIENTES.CODIGO=1..2");
    ASSERT_EQ(command.status, 0) << command.output;
    std::string written = readFile(windowFile);
    // Checked before the comparison, since two files that both lack the rows would be equal as
    // well. The ticked update box must give UPDATE for CLIENTES and leave ARTICULOS with INSERT.
    EXPECT_NE(written.find("UPDATE CLIENTES"), std::string::npos) << written;
    EXPECT_NE(written.find("INSERT INTO ARTICULOS"), std::string::npos) << written;
    EXPECT_EQ(written, readFile(commandFile));
}

TEST_F(MainForm, EscapeDuringARunCancelsItAndWritesNothing)
{
    const std::string file = database.dir().file("cancelled.vmd").string();
    auto w = open();
    tick(*w, 0);
    trigger(*w, action(*w, "acValidate"));
    // An answer is ready on purpose: if Escape failed to cancel, the run would have a name to
    // write to and the file would give it away.
    prompts.fileAnswers = {QString::fromStdString(file)};
    // Pressed when the run reports its beginning.
    bool pressed = false;
    // Connected after the validation, so the first row inserted is the run's first message.
    QObject::connect(incidents(*w)->model(), &QAbstractItemModel::rowsInserted, w.get(), [&] {
        // Cancelling adds rows as well, which would call this handler again from within the key
        // press.
        if (!pressed) {
            pressed = true;
            QTest::keyClick(w.get(), Qt::Key_Escape);
        }
    });
    trigger(*w, action(*w, "acDravel"));
    EXPECT_TRUE(action(*w, "acExit")->isEnabled()); // no longer busy
    EXPECT_TRUE(prompts.fileDialogs.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(incidents(*w)->messages().contains("Proceso cancelado"))
        << incidents(*w)->messages().join(" | ").toStdString();
    EXPECT_TRUE(w->isVisible());
}

// An Escape that comes as a run ends, once the run's work is done but
// before the window has taken its end in, is that run's: the next run is
// not cancelled by it.
TEST_F(MainForm, EscapeAtTheEndOfARunLeavesTheNextRunAlone)
{
    const std::string first = database.dir().file("first.vmd").string();
    const std::string second = database.dir().file("second.vmd").string();
    auto w = open();
    tick(*w, 0);
    trigger(*w, action(*w, "acValidate"));
    prompts.fileAnswers = {QString::fromStdString(first), QString::fromStdString(second)};
    bool pressed = false;
    QObject::connect(incidents(*w)->model(), &QAbstractItemModel::dataChanged, w.get(), [&] {
        // Looks at the last message only, so the key comes when the run has announced its end and
        // not sooner.
        if (!pressed && incidents(*w)->messages().constLast() == "Fin del proceso de exportación") {
            pressed = true;
            // The run's thread has ended by now; the window still runs it.
            QThread::msleep(200);
            QTest::keyClick(w.get(), Qt::Key_Escape);
        }
    });
    trigger(*w, action(*w, "acDravel"));
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(std::filesystem::exists(first));
    w->updateActions();
    trigger(*w, action(*w, "acDravel"));
    // Existence comes first: if neither file were there, both would read as empty and compare
    // equal.
    EXPECT_TRUE(std::filesystem::exists(second))
        << incidents(*w)->messages().join(" | ").toStdString();
    EXPECT_EQ(readFile(second), readFile(first));
}

// A FIFO chosen as the data file that nobody reads: the run waits for a
// reader, and Escape ends the wait as it ends the rest of the run.
TEST_F(MainForm, EscapeEndsTheWaitForAReaderOfTheFile)
{
    const std::string fifo = database.dir().file("unread.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto w = open();
    tick(*w, 0);
    trigger(*w, action(*w, "acValidate"));
    prompts.fileAnswers = {QString::fromStdString(fifo)};
    // The key is sent half a second after the run announces its start, when it should be waiting
    // in the open of the FIFO.
    QObject::connect(incidents(*w)->model(), &QAbstractItemModel::dataChanged, w.get(), [&] {
        if (incidents(*w)->messages().constLast() == "Comienzo del proceso de exportación")
            QTimer::singleShot(500, w.get(), [&] { QTest::keyClick(w.get(), Qt::Key_Escape); });
    });
    // Should the run not end, a reader comes after a while, so that the
    // test fails instead of hanging.
    int reader = -1;
    // Needs the global open, because plain open is the fixture's. Opening for reading with
    // O_NONBLOCK returns at once and lets a waiting writer through.
    QTimer::singleShot(8000, w.get(),
                       [&] { reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); });
    QElapsedTimer took;
    took.start();
    trigger(*w, action(*w, "acDravel"));
    // Below the 8 seconds of the rescue, so a run that ended only through the late reader fails
    // here as well as in the next check.
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(reader, -1) << "the run waited for a reader";
    if (reader >= 0)
        ::close(reader);
    EXPECT_TRUE(incidents(*w)->messages().contains("Proceso cancelado"))
        << incidents(*w)->messages().join(" | ").toStdString();
    // No result is announced for a file that nobody received.
    EXPECT_FALSE(incidents(*w)->messages().join(" ").contains("Fichero resultante"));
    EXPECT_EQ(prompts.fileDialogs.size(), 1);
}

// A server that stops answering while a run closes the connection to it:
// Escape still returns at once (the cancel does not wait for the close), the
// window stays live, and once the server answers again the run ends
// cancelled, with nothing written.
TEST_F(MainForm, EscapeDoesNotWaitForAServerThatStoppedAnswering)
{
    // A server process of the test's own, so that stopping it freezes nothing else.
    test::PrivateServer server(DRAVEL_SCRIPTS);
    const std::string name = server.databaseName(database.dir().file("remote.fdb").string());
    db::Connection::createDatabase(name, "SYSDBA", server.password());
    {
        // In a scope of its own, so the connection is gone before the window opens its own to the
        // same database.
        db::Connection connection;
        connection.setDatabaseName(name);
        connection.setPassword(server.password());
        std::vector<std::string> statements(schema);
        statements.push_back("INSERT INTO CLIENTES VALUES (1, 'Ana')");
        test::execute(connection, statements);
    }
    // The client library takes the password from this variable, as the window is given none. The
    // old value is kept to be put back at the end.
    const QByteArray password = qgetenv("ISC_PASSWORD");
    qputenv("ISC_PASSWORD", QByteArray::fromStdString(server.password()));
    const std::string first = database.dir().file("first.vmd").string();
    const std::string second = database.dir().file("second.vmd").string();
    {
        TFMain w(nullptr, name, templatePath);
        w.show();
        tick(w, 0);
        trigger(w, action(w, "acValidate"));
        prompts.fileAnswers = {QString::fromStdString(first), QString::fromStdString(second)};
        trigger(w, action(w, "acDravel")); // leaves its connection open
        ASSERT_TRUE(std::filesystem::exists(first));

        kill(server.pid(), SIGSTOP);
        // Wakes the server from another thread, because this one is occupied with the window. The
        // four seconds make the freeze long enough to tell a prompt Escape from one that waited.
        std::thread thaw([&] {
            std::this_thread::sleep_for(std::chrono::seconds(4));
            kill(server.pid(), SIGCONT);
        });
        w.updateActions();
        // Triggered directly: the helper would wait for the end of a run that cannot end while the
        // server is stopped.
        action(w, "acDravel")->trigger(); // its first step closes the old connection
        // Gives the run time to reach the close that hangs.
        QTest::qWait(500);
        QElapsedTimer took;
        took.start();
        QTest::keyClick(&w, Qt::Key_Escape);
        // Times the key press alone. keyClick returns once the window has handled it, so a cancel
        // that waited for the server would take about 3.5 seconds, far over the limit of one.
        const qint64 escape = took.elapsed();
        // The server has to be running again before the run's end is awaited.
        thaw.join();
        waitForTheRun(w);
        EXPECT_LT(escape, 1000);
        EXPECT_TRUE(incidents(w)->messages().contains("Proceso cancelado"))
            << incidents(w)->messages().join(" | ").toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(second));
    // A null array means the variable was not set, so it is removed instead of being left empty.
    if (password.isNull())
        qunsetenv("ISC_PASSWORD");
    else
        qputenv("ISC_PASSWORD", password);
}

// Closing the window during a run (its title bar's button, the host's
// close) cancels the run, writes nothing over the old file and closes the
// window once the run has ended.
TEST_F(MainForm, ClosingDuringARunCancelsItAndThenCloses)
{
    const std::string file = database.dir().file("kept.vmd").string();
    // Something to lose: the cancelled run must leave these bytes as they are.
    std::ofstream(file, std::ios::binary) << "good file";
    auto w = open();
    tick(*w, 0);
    trigger(*w, action(*w, "acValidate"));
    prompts.fileAnswers = {QString::fromStdString(file)};
    // Starts as true, so the test also fails when the handler never runs.
    bool closed = true;
    QObject::connect(incidents(*w)->model(), &QAbstractItemModel::dataChanged, w.get(), [&] {
        // close() answers false during a run: the request is noted, the run cancelled, and the
        // window goes when the run has ended.
        if (incidents(*w)->messages().constLast() == "Comienzo del proceso de exportación")
            closed = w->close();
    });
    trigger(*w, action(*w, "acDravel"));
    EXPECT_FALSE(closed); // not while the run was under way
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), TFMain::CancelResult);
    EXPECT_EQ(readFile(file), "good file");
    EXPECT_TRUE(incidents(*w)->messages().contains("Proceso cancelado"))
        << incidents(*w)->messages().join(" | ").toStdString();
    EXPECT_TRUE(prompts.fileDialogs.isEmpty());
}

// Escape reaches a statement the server is still working on: the window
// stays live during the call and the run ends cancelled, nothing committed.
TEST_F(MainForm, EscapeCancelsALongServerCall)
{
    database.connection().open();
    // The trigger counts to a hundred thousand million before the row goes in, so that the single
    // INSERT keeps the server busy well beyond the test's patience.
    database.exec(std::vector<std::string>{"CREATE TABLE LENTA (ID INTEGER)",
                   "CREATE TRIGGER LENTA_BI FOR LENTA BEFORE INSERT AS\n"
                   "DECLARE I BIGINT = 0;\n"
                   "BEGIN\n"
                   "  WHILE (I < 100000000000) DO I = I + 1;\n"
                   "END"});
    database.connection().close();
    const std::string dataFile = database.dir().file("lenta.vmd").string();
    std::ofstream(dataFile, std::ios::binary) << "INSERT INTO LENTA (ID) VALUES ('1');\r\n";
    const auto previous = std::filesystem::current_path();
    // An import writes error.log in the current folder, so the process moves to the temporary one
    // and returns afterwards.
    std::filesystem::current_path(database.dir().path());
    {
        TFMain w(nullptr, database.name(), templatePath);
        w.show();
        click(w, named<QCheckBox>(w, "cbImportar"));
        prompts.fileAnswers = {QString::fromStdString(dataFile)};
        // Pressed once the statement is on its way, from the window's own
        // event loop: it only runs if the window is not frozen.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &w, [&] {
            if (incidents(w)->messages().contains("Transacción iniciada")) {
                // Stopped at the first sight of the message, so that Escape is pressed once.
                watch.stop();
                QTimer::singleShot(300, &w, [&] { QTest::keyClick(&w, Qt::Key_Escape); });
            }
        });
        watch.start(50);
        trigger(w, action(w, "acDravel"));
        EXPECT_TRUE(action(w, "acExit")->isEnabled()); // no longer busy
        EXPECT_TRUE(incidents(w)->messages().contains("Proceso cancelado"))
            << incidents(w)->messages().join(" | ").toStdString();
    }
    std::filesystem::current_path(previous);
    database.connection().open();
    // The interrupted statement belongs to a transaction that was not committed, so the table is
    // still empty.
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM LENTA"), std::vector<std::string>{"0"});
}

// A FIFO chosen as the data file is read once: the check that it is a data
// file reads the run's copy, not the FIFO.
TEST_F(MainForm, ImportFromAFifoReadsItOnce)
{
    const std::string fifo = database.dir().file("in.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string rows = "INSERT INTO CLIENTES(CODIGO,NOMBRE) VALUES ('70','Fifo');\r\n";
    std::promise<void> ended;
    // Opening a FIFO for writing blocks until somebody reads it, so the writer needs a thread of
    // its own while the window runs on this one.
    std::thread writer([&, ended = ended.get_future()] {
        std::ofstream(fifo, std::ios::binary) << rows;
        // Should the run open the FIFO a second time, a second writer lets
        // it end, so that the test fails instead of hanging.
        if (ended.wait_for(std::chrono::seconds(3)) == std::future_status::timeout) {
            // With O_NONBLOCK this open fails when no reader is waiting, which is no error here.
            // If one is, it sees the end of the file as soon as the descriptor is closed.
            int late = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (late >= 0)
                ::close(late);
        }
    });
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(database.dir().path());
    {
        TFMain w(nullptr, database.name(), templatePath);
        w.show();
        click(w, named<QCheckBox>(w, "cbImportar"));
        prompts.fileAnswers = {QString::fromStdString(fifo)};
        trigger(w, action(w, "acDravel"));
        EXPECT_TRUE(incidents(w)->messages().contains("Transacción finalizada"))
            << incidents(w)->messages().join(" | ").toStdString();
    }
    // Releases the writer from its wait of three seconds, so the join is short.
    ended.set_value();
    writer.join();
    std::filesystem::current_path(previous);
    database.connection().open();
    EXPECT_EQ(database.column("SELECT NOMBRE FROM CLIENTES WHERE CODIGO = 70"),
              std::vector<std::string>{"Fifo"});
}

TEST_F(MainForm, ExportWithoutRowsSaysSo)
{
    auto w = open();
    tick(*w, 0);
    masters(*w)->setCurrentRow(0);
    // The clients are 1, 2 and 5, so the range 100 to 200 is valid but holds nobody.
    type(edit(*w, "CODIGO", false), "100");
    type(edit(*w, "CODIGO", true), "200");
    trigger(*w, action(*w, "acValidate"));
    trigger(*w, action(*w, "acDravel"));
    EXPECT_EQ(prompts.shown,
              QStringList({"information: Exportación de Datos | No ha habido resultados!"}));
    // Rows are looked for before a name is asked, so an empty export never opens the file dialog.
    EXPECT_TRUE(prompts.fileDialogs.isEmpty());
}

TEST_F(MainForm, RefusesADataFileCutShort)
{
    // A second, empty database, so that rows found later can only come from the file.
    test::TempDatabase target(schema);
    target.connection().close();
    const std::string dataFile = target.dir().file("in.vmd").string();
    // Its first statement says there are three; the file ends after two.
    std::ofstream(dataFile, std::ios::binary)
        << "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES ('7', 'Sol'); -- dravel-marca 1: 3 "
           "sentencias\r\n"
           "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES ('8', 'Mar');\r\n";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(target.dir().path());
    {
        TFMain w(nullptr, target.name(), templatePath);
        w.show();
        click(w, named<QCheckBox>(w, "cbImportar"));
        prompts.fileAnswers = {QString::fromStdString(dataFile)};
        trigger(w, action(w, "acDravel"));
        QStringList messages = incidents(w)->messages();
        EXPECT_TRUE(messages.contains("El fichero de datos está cortado: debía tener 3 sentencias "
                                      "y se acaba tras 2: no se importa nada"))
            << messages.join("\n").toStdString();
        // The count is checked before the transaction begins, so not even the two whole statements
        // are tried.
        EXPECT_FALSE(messages.contains("Transacción iniciada"));
    }
    std::filesystem::current_path(previous);
    target.connection().open();
    EXPECT_TRUE(target.column("SELECT NOMBRE FROM CLIENTES").empty());
}

TEST_F(MainForm, ImportsADataFileInOneTransaction)
{
    test::TempDatabase target(schema);
    target.connection().close();
    const std::string dataFile = target.dir().file("in.vmd").string();
    // The middle statement names a table that does not exist; the ones around it are good and have
    // to survive its failure.
    std::ofstream(dataFile, std::ios::binary)
        << "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES ('7', 'Sol');\r\n"
           "INSERT INTO NADA (X) VALUES ('1');\r\n"
           "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES ('8', 'Mar');\r\n";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(target.dir().path()); // error.log goes there
    {
        TFMain w(nullptr, target.name(), templatePath);
        w.show();
        click(w, named<QCheckBox>(w, "cbImportar"));
        prompts.fileAnswers = {QString::fromStdString(dataFile)};
        trigger(w, action(w, "acDravel"));
        EXPECT_EQ(prompts.fileDialogs.at(0).caption, "Abrir Fichero de Exportación ...");
        QStringList messages = incidents(w)->messages();
        ASSERT_EQ(messages.size(), 7) << messages.join("\n").toStdString();
        EXPECT_EQ(messages[0], "Comienzo del proceso de importación");
        EXPECT_EQ(messages[1], "Cargado fichero " + QString::fromStdString(dataFile));
        EXPECT_EQ(messages[2],
                  "No se ha podido comprobar la longitud del fichero: no lleva marca de final");
        EXPECT_EQ(messages[3], "Transacción iniciada");
        // Lines count from 0: the failing statement is the second in the file and is reported as
        // 1.
        EXPECT_TRUE(messages[4].startsWith("Error en línea (1): ")) << messages[4].toStdString();
        // The server's message on one line, down to its last: the table's name.
        EXPECT_FALSE(messages[4].contains('\n')) << messages[4].toStdString();
        EXPECT_TRUE(messages[4].contains("NADA")) << messages[4].toStdString();
        // The list shows the message on one line; the server's own line breaks are kept in the
        // tooltip.
        EXPECT_TRUE(incidents(w)->topLevelItem(4)->toolTip(2).contains('\n'));
        EXPECT_EQ(messages.mid(5),
                  QStringList({"Transacción finalizada", "Fin del proceso de importación"}));
        // Progress counts statements read, the failed one included.
        EXPECT_EQ(named<MainStatusBar>(w, "sbMain")->pbProcessIE->value(), 3);
    }
    std::filesystem::current_path(previous);
    // The search stops before the accented letter, so it does not depend on how the log encodes
    // it.
    EXPECT_NE(readFile(target.dir().file("error.log").string()).find("Error en l"),
              std::string::npos);
    target.connection().open();
    // A failed statement is logged and skipped, and the transaction is committed with the rest:
    // both good rows are there.
    EXPECT_EQ(target.column("SELECT NOMBRE FROM CLIENTES ORDER BY CODIGO"),
              (std::vector<std::string>{"Sol", "Mar"}));
}

TEST_F(MainForm, RunFailureIsShownAndLeavesTheWindowUsable)
{
    TFMain w(nullptr, database.dir().file("missing.fdb").string(), templatePath);
    w.show();
    click(w, named<QCheckBox>(w, "cbImportar"));
    trigger(w, action(w, "acDravel"));
    // One entry, the error: file dialogs are listed here too, so the missing database was noticed
    // before a file was asked for.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith("error: ")) << prompts.shown[0].toStdString();
    EXPECT_TRUE(action(w, "acExit")->isEnabled()); // no longer busy
    w.updateActions();
    // A failure must leave the run's state cleared, or the window could neither try again nor be
    // left.
    EXPECT_TRUE(action(w, "acDravel")->isEnabled());
    EXPECT_TRUE(action(w, "acExit")->isEnabled());
}

TEST_F(MainForm, MissingTemplateIsShownAndBrokenTemplateFailsTheCreation)
{
    const std::string missing = database.dir().file("none.vmt").string();
    {
        // A missing template is bearable: the window is created with an empty list and a message
        // box.
        TFMain w(nullptr, database.name(), missing);
        EXPECT_EQ(prompts.shown, QStringList({"error: El fichero de plantilla " +
                                              QString::fromStdString(missing) + " no existe"}));
        EXPECT_EQ(masters(w)->count(), 0);
        EXPECT_TRUE(named<QLabel>(w, "lbTemplateName")->text().isEmpty());
    }
    const std::string broken = database.dir().file("broken.vmt").string();
    std::ofstream(broken, std::ios::binary)
        << "[Import/Export Template ::Velmor::]\r\nName=x\r\nCreationDate=no es fecha\r\n";
    // A template that is there but does not read is another matter: the creation date stops the
    // constructor with an exception, and no window comes into being.
    EXPECT_THROW(TFMain(nullptr, database.name(), broken), Error);
}

TEST_F(MainForm, BoundThatDoesNotReadIsShownWhenItsEditorsAre)
{
    writeTemplate(templatePath, "32/13/2020");
    auto w = open();
    // Loading the template does not read the bounds; the text waits until the editors of its field
    // are built.
    EXPECT_TRUE(prompts.shown.isEmpty());
    masters(*w)->setCurrentRow(1);
    // One box for the one bad bound; the good maximum beside it adds none.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith("error: ")) << prompts.shown[0].toStdString();
    // Every editor is there all the same, and the window goes on.
    EXPECT_TRUE(filterEditor(*w, "ALTA", false));
    EXPECT_TRUE(filterEditor(*w, "ALTA", true));
    EXPECT_EQ(edit(*w, "CODIGO", true)->text(), "99");
}

// Validar reads every bound as the builder and the command read it and
// refuses, in Spanish, what they refuse: an impossible date, a minimum
// above its maximum (also of a master whose editors are not shown). The
// run cannot start on it, and no list of an earlier validation is left.
TEST_F(MainForm, ValidationRefusesBoundsTheBuilderAndTheCommandRefuse)
{
    // The field is typed in the window when one is named. An empty name leaves ARTICULOS ticked
    // but never current, so its bounds are judged from the template alone: 01/01/2030 against
    // 31/12/2024.
    struct Case
    {
        const char *templateMin; // ALTA's minimum in the template file
        const char *field;
        bool maximum;
        const char *typed; // "" types nothing
        QString message;
    } cases[] = {
        {"01/01/2020", "ALTA", false, "31/02/2023",
         "error: El filtro Alta de ARTICULOS: '31/02/2023' no es una fecha válida"},
        {"01/01/2020", "CODIGO", true, "0",
         "error: El filtro CODIGO de ARTICULOS: el mínimo (1) está por encima del máximo (0)"},
        {"01/01/2030", "", false, "",
         "error: El filtro Alta de ARTICULOS: el mínimo (01/01/2030) está por encima del "
         "máximo (31/12/2024)"},
    };
    for (const Case &c : cases) {
        writeTemplate(templatePath, c.templateMin);
        auto w = open();
        tick(*w, 1);
        if (*c.field) {
            // The list of a validation before it goes with the refusal.
            trigger(*w, action(*w, "acValidate"));
            ASSERT_FALSE(incidents(*w)->messages().isEmpty());
            masters(*w)->setCurrentRow(1);
            type(edit(*w, c.field, c.maximum), c.typed);
        }
        prompts.shown.clear();
        trigger(*w, action(*w, "acValidate"));
        EXPECT_EQ(prompts.shown, QStringList({c.message}));
        EXPECT_TRUE(incidents(*w)->messages().isEmpty())
            << incidents(*w)->messages().join(" | ").toStdString();
        w->updateActions();
        // The earlier success does not count any more: a refused validation leaves the export
        // disabled.
        EXPECT_FALSE(action(*w, "acDravel")->isEnabled());
    }
}

// A NUMERIC bound typed with the decimal comma is the exact number it
// reads as, in the window as in the command: the same rows travel.
TEST_F(MainForm, NumericBoundWithADecimalCommaFiltersExactly)
{
    database.exec({"CREATE TABLE PRECIOS (ID INTEGER NOT NULL PRIMARY KEY, PRECIO NUMERIC(9,2))",
                   "INSERT INTO PRECIOS VALUES (1, 1.25)", "INSERT INTO PRECIOS VALUES (2, 1.5)",
                   "INSERT INTO PRECIOS VALUES (3, 2.75)", "INSERT INTO PRECIOS VALUES (4, 3.5)"});
    database.connection().close();
    TExportTemplate tpl;
    tpl.Name = "Precios";
    auto precios = std::make_unique<TExpMasterTable>();
    precios->TableName = "PRECIOS";
    precios->Fields.push_back(field("ID", 3, true));
    precios->Fields.push_back(field("PRECIO", 8));
    // Wide bounds, 0 to 9, that would let all four prices through if the typed ones were ignored.
    addFilterField(*precios, "PRECIO", 8, "", "0", "9");
    tpl.MasterTables.push_back(std::move(precios));
    tpl.FileName = templatePath;
    tpl.Save();

    const std::string windowFile = database.dir().file("precios.vmd").string();
    {
        auto w = open();
        tick(*w, 0);
        masters(*w)->setCurrentRow(0);
        // Both ends belong to the range: 1,5 to 2,75 keeps rows 2 and 3 and leaves out 1.25 and
        // 3.5.
        type(edit(*w, "PRECIO", false), "1,5");
        type(edit(*w, "PRECIO", true), "2,75");
        trigger(*w, action(*w, "acValidate"));
        EXPECT_TRUE(incidents(*w)->messages().contains("PRECIO  -  Desde: 1,5 hasta: 2,75"))
            << incidents(*w)->messages().join(" | ").toStdString();
        prompts.fileAnswers = {QString::fromStdString(windowFile)};
        trigger(*w, action(*w, "acDravel"));
        EXPECT_TRUE(prompts.shown.filter("error").isEmpty())
            << prompts.shown.join("\n").toStdString();
    }
    // The file starts with a UTF-8 byte order mark and writes numbers with a point, whatever mark
    // was typed. The end marks are removed first, so that only the statements are compared.
    EXPECT_EQ(test::withoutEndMarks(readFile(windowFile)), "\xEF\xBB\xBF"
                                    "INSERT INTO PRECIOS(ID,PRECIO) VALUES ('2','1.5');\r\n"
                                    "INSERT INTO PRECIOS(ID,PRECIO) VALUES ('3','2.75');\r\n");
    const std::string commandFile = database.dir().file("command.vmd").string();
    CommandRun command =
        run(std::string(DRAVEL_BINARY) + " export --database " + database.name() + " --template " +
            templatePath + " --output " + commandFile + " --filter PRECIOS.PRECIO=1,5..2,75");
    // Two dots separate the bounds on the command line, which leaves the comma free as the decimal
    // mark.
    ASSERT_EQ(command.status, 0) << command.output;
    EXPECT_EQ(readFile(windowFile), readFile(commandFile));
}

// The messages take the list's whole width: their column ends at the list's
// right edge (less the scroll bar once there is one), not short of it.
TEST_F(MainForm, IncidentMessagesReachTheListsRightEdge)
{
    auto w = open();
    QTreeWidget *list = incidents(*w);
    // Where the last column ends, in the viewport's coordinates, so it can be compared with the
    // viewport's width as that changes.
    auto lastColumnEnd = [list] {
        const int last = list->columnCount() - 1;
        return list->header()->sectionViewportPosition(last) + list->header()->sectionSize(last);
    };
    AddIncident("Aviso", nullptr, IncidentKind::Information);
    QApplication::processEvents();
    EXPECT_EQ(lastColumnEnd(), list->viewport()->width());
    // Enough rows to call up the scroll bar, which narrows the viewport; the column has to shrink
    // with it.
    for (int i = 0; i < 60; ++i)
        AddIncident("Una incidencia m\xE1s", nullptr, IncidentKind::Information);
    QApplication::processEvents();
    // Without the bar the second measurement would only repeat the first.
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(lastColumnEnd(), list->viewport()->width());
}

TEST_F(MainForm, KeepsItsPlacementInDvIbIni)
{
    {
        auto w = open();
        // Only the height differs from the opening size, so a height of 700 in the next window can
        // only come from the stored placement.
        w->resize(600, 700);
        w->close();
    }
    // Read straight from the file, to tell a value that was not written from one that was not read
    // back.
    QSettings stored(TFMain::placementFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("FMain/Height").toInt(), 700);
    auto again = open();
    EXPECT_EQ(again->height(), 700);
    EXPECT_EQ(again->width(), 600);
}

// A person's first key goes to the masters; Space there never closes the
// window, and the letters underlined on the buttons run them with Alt.
TEST_F(MainForm, KeysStartOnTheMastersAndAltLettersRunTheButtons)
{
    auto w = open();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    EXPECT_EQ(QApplication::focusWidget(), masters(*w));
    // Sent to the focused widget, where a button would take Space as a click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(w->result(), TFMain::CancelResult);
    // It ticked the first master, which the focus highlighted.
    EXPECT_EQ(item(*w, 0)->checkState(), Qt::Checked);

    for (QToolButton *button :
         {named<QToolButton>(*w, "btnValidate"), named<QToolButton>(*w, "btnExportar")})
        EXPECT_TRUE(button->text().startsWith('&')) << button->text().toStdString();
    // The row is ticked already if Space worked; setting it again lets the shortcuts be tried even
    // if it did not.
    tick(*w, 0);
    struct Case
    {
        Qt::Key key;
        bool importMode;
        QString expected; // the last prompt or incident it leads to
    } cases[] = {
        {Qt::Key_V, false, "Tabla Clientes"},
        {Qt::Key_E, false, "save: Guardar Fichero de Exportación ..."},
        {Qt::Key_I, true, "open: Abrir Fichero de Exportación ..."},
    };
    for (const Case &c : cases) {
        if (c.importMode)
            click(*w, named<QCheckBox>(*w, "cbImportar"));
        w->updateActions();
        QTest::keyClick(w.get(), c.key, Qt::AltModifier);
        // A mnemonic shows the button pressed for a moment, then clicks it.
        QStringList seen;
        const bool shown = QTest::qWaitFor([&] {
            // Prompts and incidents together, because a validation shows in the list and a run in
            // its file dialog.
            seen = prompts.shown + incidents(*w)->messages();
            return seen.contains(c.expected);
        });
        EXPECT_TRUE(shown) << c.expected.toStdString() << " in " << seen.join(" | ").toStdString();
        // No file answers are set, so each run ends cancelled, and it must have ended before the
        // next key.
        waitForTheRun(*w);
    }
}

// The corner the window is left at is the corner it opens at, however often
// it is opened, and the booleans of DV_IB.ini read as a person writes them
// and keep their spelling.
TEST_F(MainForm, PlacementRoundTripsWithoutCreeping)
{
    const QPoint corner(152, 152);
    // Eight openings, because an error the size of the window's frame would add up from one to the
    // next and be plain by the end.
    for (int cycle = 0; cycle < 8; ++cycle) {
        auto w = open();
        if (cycle == 0) {
            w->move(corner);
            QApplication::processEvents();
        }
        // Nothing is stored before the first cycle, so the corner is only demanded from the second
        // one on.
        EXPECT_EQ(w->geometry().topLeft(), cycle == 0 ? w->geometry().topLeft() : corner)
            << "cycle " << cycle;
        // move() places the frame and setGeometry() the area inside it. The corner expected later
        // is that of the inner area.
        if (cycle == 0)
            w->setGeometry(QRect(corner, w->size()));
        w->close();
        QSettings stored(TFMain::placementFile(), QSettings::IniFormat);
        // The file must hold the corner itself after each close, which shows whether a drift
        // arises on saving or on opening.
        EXPECT_EQ(QPoint(stored.value("FMain/Left").toInt(), stored.value("FMain/Top").toInt()),
                  corner)
            << "cycle " << cycle;
    }
}

TEST_F(MainForm, IniBooleansReadEveryFormAndKeepTheirSpelling)
{
    struct Case
    {
        const char *stored;
        bool maximized;
    } cases[] = {{"NO", false},   {"no", false},   {"0", false},   {"FALSE", false},
                 {"false", false}, {"YES", true},  {"Yes", true},  {"1", true},
                 {"TRUE", true},  {"basura", false}};
    for (const Case &c : cases) {
        {
            // Written by hand, as a person editing the file would; the window reads it on opening
            // and writes it again on closing.
            std::ofstream(TFMain::placementFile().toStdString(), std::ios::binary)
                << "[FMain]\nHeight=600\nMaximized=" << c.stored << "\n";
        }
        {
            auto w = open();
            EXPECT_EQ(bool(w->windowState() & Qt::WindowMaximized), c.maximized) << c.stored;
            w->close();
        }
        const std::string text = readFile(TFMain::placementFile().toStdString());
        // A known word keeps its own spelling, so 1 stays 1 and Yes stays Yes. A word that is no
        // boolean counts as false and is replaced by a plain false.
        const std::string expected = std::string(c.stored) == "basura" ? "Maximized=false"
                                                                       : "Maximized=" +
                                                                             std::string(c.stored);
        // The line end is part of the search, so a longer word that merely starts the same does
        // not pass.
        EXPECT_NE(text.find(expected + "\n"), std::string::npos) << c.stored << ":\n" << text;
    }
}

TEST(IniBoolean, WritesTheValueInThePreviousForm)
{
    // The new value borrows the vocabulary and the capitals of the old one: No turned true is Yes,
    // 0 is 1, FALSE is TRUE. An empty or unknown old word gives plain true or false.
    struct Case
    {
        const char *previous;
        bool value;
        const char *expected;
    } cases[] = {{"NO", true, "YES"},      {"yes", false, "no"},   {"No", true, "Yes"},
                 {"0", true, "1"},         {"1", false, "0"},      {"FALSE", true, "TRUE"},
                 {"True", false, "False"}, {"", true, "true"},     {" x ", false, "false"}};
    for (const Case &c : cases)
        EXPECT_EQ(writeIniBoolean(c.value, c.previous), c.expected) << c.previous;
    // Reading ignores case and surrounding spaces. An unknown word gives no value at all, so the
    // caller picks its own default.
    EXPECT_EQ(readIniBoolean(" Yes "), true);
    EXPECT_EQ(readIniBoolean("nO"), false);
    EXPECT_EQ(readIniBoolean("2"), std::nullopt);
}

// A click on the master already current is a click all the same: the
// validation is undone and its filter area built again.
TEST_F(MainForm, ClickingTheCurrentMasterUndoesTheValidation)
{
    auto w = open();
    tick(*w, 0);
    masters(*w)->setCurrentRow(0);
    trigger(*w, action(*w, "acValidate"));
    w->updateActions();
    ASSERT_TRUE(action(*w, "acDravel")->isEnabled());
    // Kept only to compare addresses; the widget may be gone after the click and must not be used.
    QWidget *before = filterEditor(*w, "CODIGO", false);
    const QRect row = masters(*w)->visualItemRect(item(*w, 0));
    // Near the right end of the row, clear of the check box on the left, so the click chooses the
    // master without changing its tick.
    QTest::mouseClick(masters(*w)->viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 10, row.center().y()));
    w->updateActions();
    EXPECT_FALSE(action(*w, "acDravel")->isEnabled());
    EXPECT_EQ(item(*w, 0)->checkState(), Qt::Checked);
    ASSERT_TRUE(filterEditor(*w, "CODIGO", false));
    // Another address means that another editor was built for the same field.
    EXPECT_NE(filterEditor(*w, "CODIGO", false), before);
}

// The progress text shows its count whole, six digits included.
TEST_F(MainForm, ProgressTextFitsItsPanel)
{
    auto w = open();
    // The first text tests a six-digit count, the second adds a table name too long for the panel,
    // which has to be shortened without touching the count.
    for (const char *text : {"Traspasando Importando ...  (127326 de 200000)",
                             "Traspasando UNA_TABLA_DE_NOMBRE_MUY_LARGO_PARA_EL_PANEL "
                             "(127326 de 200000)"}) {
        named<MainStatusBar>(*w, "sbMain")->setProgressText(text);
        QApplication::processEvents();
        QLabel *label = named<MainStatusBar>(*w, "sbMain")->progressLabel();
        // The bar still reports the full text; only the label may show less, and its tooltip has
        // the rest.
        EXPECT_EQ(named<MainStatusBar>(*w, "sbMain")->progressText(), text);
        EXPECT_TRUE(label->text().endsWith("(127326 de 200000)")) << label->text().toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << text;
        EXPECT_EQ(label->toolTip(), text);
    }
}

// Only a data file runs: anything else chosen by mistake is refused in a
// message box before a statement reaches the database.
TEST_F(MainForm, ImportRefusesAFileThatIsNoDataFile)
{
    const std::string script = database.dir().file("borra.sql").string();
    std::ofstream(script, std::ios::binary) << "DELETE FROM VENTAS;\r\n";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(database.dir().path());
    // A template and a script with a real statement: the second would empty VENTAS if it were run.
    for (const std::string &file : {templatePath, script}) {
        prompts.shown.clear();
        TFMain w(nullptr, database.name(), templatePath);
        w.show();
        click(w, named<QCheckBox>(w, "cbImportar"));
        prompts.fileAnswers = {QString::fromStdString(file)};
        trigger(w, action(w, "acDravel"));
        // The first entry is the file dialog and the second the refusal.
        ASSERT_EQ(prompts.shown.size(), 2) << prompts.shown.join("\n").toStdString();
        EXPECT_TRUE(prompts.shown[1].startsWith("error: El fichero " + QString::fromStdString(file) +
                                                " no es un fichero de datos"))
            << prompts.shown[1].toStdString();
        EXPECT_FALSE(incidents(w)->messages().join("\n").contains("Transacción"));
        // mid(7) drops the prefix "error: ", seven characters, to get the message as the list has
        // it.
        EXPECT_TRUE(incidents(w)->messages().contains(prompts.shown[1].mid(7)));
    }
    std::filesystem::current_path(previous);
    // Refused before any statement, so there was nothing to log either.
    EXPECT_FALSE(std::filesystem::exists(database.dir().file("error.log")));
    database.connection().open();
    EXPECT_EQ(database.column("SELECT COUNT(*) FROM VENTAS"), std::vector<std::string>{"2"});
}

// A run that fails leaves its reason in the list, not only in the box.
TEST_F(MainForm, FailedWriteIsAnIncident)
{
    auto w = open();
    tick(*w, 0);
    trigger(*w, action(*w, "acValidate"));
    // The folder does not exist, so the run gets as far as writing and fails there.
    const std::string target = database.dir().file("no-such-folder/out.vmd").string();
    prompts.fileAnswers = {QString::fromStdString(target)};
    trigger(*w, action(*w, "acDravel"));
    ASSERT_FALSE(prompts.shown.isEmpty());
    const QString box = prompts.shown.last();
    ASSERT_TRUE(box.startsWith("error: ")) << box.toStdString();
    const QStringList messages = incidents(*w)->messages();
    const auto at = messages.indexOf(box.mid(7));
    ASSERT_GE(at, 0) << messages.join(" | ").toStdString();
    // An incident has an icon, unlike the range rows of a validation, so the failure stands out in
    // the list.
    EXPECT_FALSE(incidents(*w)->topLevelItem(int(at))->icon(0).isNull());
}

// Without a host database or with a missing template the window takes both
// from "export.ini"; with both it takes the host's.
TEST(MainFormSettings, FallsBackToExportIni)
{
    test::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string existing = dir.file("host.vmt").string();
    // The content is irrelevant: a template from the host counts when the file exists.
    std::ofstream(existing) << "x";
    // A database set in the environment of whoever runs the tests must not reach these cases.
    unsetenv("DRAVEL_DATABASE");

    std::ofstream(dir.file("export.ini")) << "[General]\ntemplatefile=plantillas/ini.vmt\n"
                                             "RutaBDExport=/datos/propia.fdb\n";
    struct Case
    {
        const char *database;
        std::string templateFile;
        MainFormSettings expected;
    } cases[] = {
        {"/host.fdb", existing, {"/host.fdb", existing}},
        {nullptr, existing, {"/datos/propia.fdb", folder + "/plantillas/ini.vmt"}},
        {"/host.fdb",
         dir.file("none.vmt").string(),
         {"/datos/propia.fdb", folder + "/plantillas/ini.vmt"}},
    };
    for (const Case &c : cases) {
        MainFormSettings got = mainFormSettings(c.database, c.templateFile.c_str(), folder);
        EXPECT_EQ(got.databaseName, c.expected.databaseName) << c.templateFile;
        EXPECT_EQ(got.templateFile, c.expected.templateFile) << c.templateFile;
    }

    // Opening the stream truncates the file, so neither key is left and the defaults apply: a
    // fixed template name in the folder and an empty database name.
    std::ofstream(dir.file("export.ini")) << "[General]\n";
    MainFormSettings defaults = mainFormSettings(nullptr, nullptr, folder);
    EXPECT_EQ(defaults.templateFile, folder + "/export_template.vmt");
    EXPECT_EQ(defaults.databaseName, "");
}

TEST(MainFormSettings, WireCompressionComesFromExportIniEitherWay)
{
    test::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string existing = dir.file("host.vmt").string();
    std::ofstream(existing) << "x";
    // No key, a plain yes, another spelling of the key with spaces around the sign, and a word
    // that is no boolean, which counts as false.
    for (const auto &[line, expected] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"WireCompression=yes\n", true}, {"wirecompression = 0\n", false},
             {"WireCompression=quizá\n", false}}) {
        std::ofstream(dir.file("export.ini")) << "[General]\n" << line;
        EXPECT_EQ(mainFormSettings(nullptr, nullptr, folder).wireCompression, expected) << line;
        // With database and template both from the host, the setting still has to come from the
        // file.
        EXPECT_EQ(mainFormSettings("/host.fdb", existing.c_str(), folder).wireCompression, expected)
            << line;
    }
}

// The library as a host program uses it: loaded by path, the entry point
// resolved by name.
class Library : public MainForm
{
protected:
    // Loads the library next to the test program, which has the same classes built in. RTLD_LOCAL
    // keeps the two sets of symbols apart and RTLD_NOW makes an unresolved one fail here instead
    // of in a later call.
    Library()
    {
        handle = dlopen(DRAVELLIB_PATH, RTLD_NOW | RTLD_LOCAL);
        show = reinterpret_cast<Show>(dlsym(handle, "DV_ShowMainForm"));
    }
    // The library stays loaded: Qt may still refer to its classes.

    using Show = int (*)(QWidget *, const char *, const char *);
    void *handle = nullptr;
    // Stays null if the lookup fails. A constructor cannot hold an ASSERT, so each test checks the
    // pointer before calling it.
    Show show = nullptr;
};

TEST_F(Library, ShowMainFormReturnsTwoWhenClosed)
{
    ASSERT_TRUE(show) << dlerror();
    // The call below blocks in a modal loop until the window closes, so the closing is queued
    // beforehand and runs inside that loop.
    QTimer::singleShot(0, [] {
        if (QWidget *window = QApplication::activeModalWidget())
            window->close();
    });
    EXPECT_EQ(show(nullptr, database.name().c_str(), templatePath.c_str()), 2);
}

// Qt's own texts in the window's dialogs are Spanish while the window is
// open, and the host's language again afterwards.
TEST_F(Library, QtTextsAreSpanishWhileTheWindowIsOpen)
{
    ASSERT_TRUE(show) << dlerror();
    auto qtTexts = [] {
        // Two texts from different parts of Qt. Without a translator translate() gives back the
        // English source text.
        return QStringList{QCoreApplication::translate("QPlatformTheme", "&Yes"),
                           QCoreApplication::translate("QFileDialog", "Look in:")};
    };
    QStringList during;
    QTimer::singleShot(0, [&] {
        // Collected before the close, while the window's translator is still installed.
        during = qtTexts();
        if (QWidget *window = QApplication::activeModalWidget())
            window->close();
    });
    EXPECT_EQ(show(nullptr, database.name().c_str(), templatePath.c_str()), 2);
    EXPECT_EQ(during, QStringList({"&Sí", "Ver en:"}));
    // English again: the translator was removed with the window and does not leak into the host.
    EXPECT_EQ(qtTexts(), QStringList({"&Yes", "Look in:"}));
}

TEST_F(Library, CreationFailureReachesTheHostAsAnException)
{
    ASSERT_TRUE(show) << dlerror();
    const std::string broken = database.dir().file("broken.vmt").string();
    std::ofstream(broken, std::ios::binary)
        << "[Import/Export Template ::Velmor::]\r\nName=x\r\nCreationDate=no es fecha\r\n";
    try {
        // The template is read while the window is created, so the exception comes before any
        // modal loop and nothing has to close a window.
        show(nullptr, database.name().c_str(), broken.c_str());
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &failure) {
        // The reason has to cross the library's border with the exception: the message still
        // speaks of the date.
        EXPECT_NE(std::string(failure.what()).find("fecha"), std::string::npos) << failure.what();
    }
}

TEST(LibrarySymbols, OnlyTheEntryPointsAreExported)
{
    // Lists the dynamic symbols the library defines, which is what a host can link to.
    CommandRun symbols = run(std::string("nm -D --defined-only ") + DRAVELLIB_PATH);
    ASSERT_EQ(symbols.status, 0) << symbols.output;
    std::istringstream lines(symbols.output);
    std::vector<std::string> names;
    // In a line of nm the name follows the last space, after the address and the type letter.
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(line.rfind(' ') + 1));
    // Sorted, so the comparison does not depend on the order nm prints. A new entry point has to
    // be added to the expected list below.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DV_ShowMainForm", "DV_ShowTemplateBuilder"}));
}

} // namespace
