#include "ScriptedPrompts.h"
#include "support/Process.h"
#include "support/TempDatabase.h"

#include "db/CodePage.h"
#include "db/Error.h"
#include "model/ExportTemplate.h"
#include "ui/FMain.h"
#include "ui/IncidentList.h"
#include "ui/MainFormSettings.h"
#include "ui/MainStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Readable texts in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace dravel;

namespace {

const std::initializer_list<std::string> schema = {
    "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20))",
    "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER)",
    "CREATE TABLE ARTICULOS (CODIGO INTEGER NOT NULL PRIMARY KEY, ALTA DATE)",
};

std::unique_ptr<TTableField> field(const char *name, uint8_t type, bool key = false)
{
    auto f = std::make_unique<TTableField>();
    f->Name = name;
    f->Type = type;
    f->PrimaryKey = key;
    return f;
}

void addFilterField(TExpMasterTable &master, const char *name, uint8_t type,
                    const std::string &alias, const char *min, const char *max)
{
    auto filterField = std::make_unique<TFilterField>();
    filterField->Field = field(name, type);
    filterField->Alias = alias;
    filterField->Min = Value::text(min);
    filterField->Max = Value::text(max);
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
    ventas->Master = clientes.get();
    clientes->SlaveTables.push_back(std::move(ventas));
    tpl.MasterTables.push_back(std::move(clientes));

    auto articulos = std::make_unique<TExpMasterTable>();
    articulos->TableName = "ARTICULOS";
    articulos->Fields.push_back(field("CODIGO", 3, true));
    articulos->Fields.push_back(field("ALTA", 9));
    addFilterField(*articulos, "CODIGO", 3, "", "1", "99");
    addFilterField(*articulos, "ALTA", 9, "Alta", altaMin, "31/12/2024");
    tpl.MasterTables.push_back(std::move(articulos));
    tpl.FileName = path;
    tpl.Save();
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using CommandRun = test::ProcessRun;

CommandRun run(const std::string &command)
{
    return test::runProcess(command);
}

class MainForm : public testing::Test
{
protected:
    MainForm() : database(schema)
    {
        database.exec({"INSERT INTO CLIENTES VALUES (1, 'Ana')",
                       "INSERT INTO CLIENTES VALUES (2, 'Luis')",
                       "INSERT INTO CLIENTES VALUES (5, 'Eva')",
                       "INSERT INTO VENTAS VALUES (10, 1)", "INSERT INTO VENTAS VALUES (11, 5)",
                       "INSERT INTO ARTICULOS VALUES (3, '2021-06-01')"});
        database.connection().close();
        templatePath = database.dir().file("t.vmt").string();
        writeTemplate(templatePath);
        // The window's placement goes to a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(database.dir().path().string()));
    }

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
        w.updateActions();
        button->click();
    }
    static void trigger(TFMain &w, QAction *action)
    {
        w.updateActions();
        action->trigger();
    }

    static QListWidgetItem *item(TFMain &w, int row) { return w.lbMasterTables->item(row); }
    static void tick(TFMain &w, int row) { item(w, row)->setCheckState(Qt::Checked); }
    static QLineEdit *edit(TFMain &w, const char *name, bool maximum)
    {
        return qobject_cast<QLineEdit *>(w.filterEditor(name, maximum));
    }
    static void type(QLineEdit *editor, const QString &text)
    {
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    test::TempDatabase database;
    std::string templatePath;
    test::ScriptedPrompts prompts;
};

TEST_F(MainForm, OpensAtItsSizesWithTheTemplate)
{
    auto w = open();
    EXPECT_EQ(w->width(), 600);
    EXPECT_GE(w->height(), 550);
    EXPECT_EQ(w->windowTitle(), "Exportación Datos Firebird");
    EXPECT_EQ(w->lbTemplateName->text(), "Prueba");
    EXPECT_EQ(w->sbMain->templateName(), "t.vmt");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w->sbMain->panel(i)->width(), MainStatusBar::panelWidths[i]);
    EXPECT_EQ(w->sbFiltro->height(), w->lbMasterTables->height() - w->pnFilterTitle->height() - 1);
    ASSERT_EQ(w->lbMasterTables->count(), 2);
    EXPECT_EQ(item(*w, 0)->text(), "Clientes");
    EXPECT_EQ(item(*w, 1)->text(), "ARTICULOS");
    EXPECT_EQ(currentMainForm(), w.get());
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
}

TEST_F(MainForm, ValidationListsEachTickedMasterWithItsRanges)
{
    auto w = open();
    tick(*w, 0);
    tick(*w, 1);
    w->lbMasterTables->setCurrentRow(1);
    // Two rows of editors, 30 pixels apart, minimum at 100 and maximum at 250.
    for (auto [name, row] : {std::pair{"CODIGO", 1}, {"ALTA", 2}}) {
        ASSERT_TRUE(w->filterEditor(name, false)) << name;
        EXPECT_EQ(w->filterEditor(name, false)->pos(), QPoint(100, 30 * row));
        EXPECT_EQ(w->filterEditor(name, true)->pos(), QPoint(250, 30 * row));
    }
    QStringList captions;
    for (auto label : w->pnFieldNames->findChildren<QLabel *>())
        captions << label->text();
    EXPECT_EQ(captions, QStringList({"CODIGO", "CODIGO", "Alta", "Alta"}));
    type(edit(*w, "CODIGO", true), "50");

    w->updateActions();
    trigger(*w, w->acValidate);
    EXPECT_EQ(w->lvExportInfo->messages(),
              QStringList({"Tabla Clientes", "Código  -  Desde: 1 hasta: 9", "Tabla ARTICULOS",
                           "CODIGO  -  Desde: 1 hasta: 50",
                           "Alta  -  Desde: 01/01/2020 hasta: 31/12/2024"}));
    // Range rows carry neither icon nor time.
    QTreeWidgetItem *range = w->lvExportInfo->topLevelItem(4);
    EXPECT_TRUE(range->icon(0).isNull());
    EXPECT_TRUE(range->text(1).isEmpty());
    EXPECT_FALSE(w->lvExportInfo->topLevelItem(2)->icon(0).isNull());
    EXPECT_EQ(w->lvExportInfo->topLevelItem(2)->text(1).size(), 8); // hh:mm:ss
}

TEST_F(MainForm, FilterChangesNeedANewValidationButSelectionActionsDoNot)
{
    auto w = open();
    tick(*w, 0);
    w->lbMasterTables->setCurrentRow(0);
    w->updateActions();
    EXPECT_FALSE(w->acDravel->isEnabled());
    trigger(*w, w->acValidate);
    w->updateActions();
    EXPECT_TRUE(w->acDravel->isEnabled());

    QTest::keyClick(w.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(item(*w, 1)->checkState() == Qt::Checked);
    w->updateActions();
    EXPECT_TRUE(w->acDravel->isEnabled());
    EXPECT_FALSE(w->acSelectAll->isEnabled());

    type(edit(*w, "CODIGO", false), "2");
    w->updateActions();
    EXPECT_FALSE(w->acDravel->isEnabled());
    trigger(*w, w->acValidate);
    w->updateActions();
    EXPECT_TRUE(w->acDravel->isEnabled());
    // What was typed counts, though the focus never left the editor.
    EXPECT_EQ(w->lvExportInfo->messages().at(1), "Código  -  Desde: 2 hasta: 9");
}

TEST_F(MainForm, ImportModeGreysTheChoicesAndAllowsTheRun)
{
    auto w = open();
    click(*w, w->cbImportar);
    w->updateActions();
    EXPECT_FALSE(w->cbExportar->isChecked());
    EXPECT_FALSE(w->lbMasterTables->isEnabled());
    EXPECT_FALSE(w->sbFiltro->isEnabled());
    EXPECT_EQ(w->lbMasterTables->palette().color(QPalette::Base), QColor(202, 198, 189));
    EXPECT_TRUE(w->acDravel->isEnabled());
    EXPECT_EQ(w->acDravel->text(), "&Importar");
    EXPECT_EQ(w->acDravel->data().toInt(), 1);
    EXPECT_FALSE(w->acValidate->isEnabled());

    click(*w, w->cbExportar);
    w->updateActions();
    EXPECT_TRUE(w->lbMasterTables->isEnabled());
    EXPECT_EQ(w->lbMasterTables->palette().color(QPalette::Base), QColor(240, 240, 240));
    EXPECT_EQ(w->acDravel->text(), "&Exportar");
    EXPECT_FALSE(w->acDravel->isEnabled());
}

TEST_F(MainForm, EnterAndEscapeMoveBetweenEditorsWhichShowTheFocusColour)
{
    auto w = open();
    w->activateWindow();
    w->lbMasterTables->setCurrentRow(1);
    QWidget *min = w->filterEditor("CODIGO", false);
    QWidget *max = w->filterEditor("CODIGO", true);
    min->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(min->palette().color(QPalette::Base), QColor(255, 233, 74));
    QTest::keyClick(min, Qt::Key_Return);
    EXPECT_TRUE(max->hasFocus());
    EXPECT_EQ(max->palette().color(QPalette::Base), QColor(255, 233, 74));
    EXPECT_NE(min->palette().color(QPalette::Base), QColor(255, 233, 74));
    QTest::keyClick(max, Qt::Key_Escape);
    EXPECT_TRUE(min->hasFocus());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainForm, LeavingTheFilterAreaKeepsTheValuesOfEachMaster)
{
    auto w = open();
    w->lbMasterTables->setCurrentRow(0);
    type(edit(*w, "CODIGO", false), "3");
    w->lbMasterTables->setFocus(); // leaves the filter area
    w->lbMasterTables->setCurrentRow(1);
    EXPECT_EQ(edit(*w, "CODIGO", false)->text(), "1");
    click(*w, w->cbUpdateTable);
    w->lbMasterTables->setCurrentRow(0);
    EXPECT_EQ(edit(*w, "CODIGO", false)->text(), "3");
    EXPECT_FALSE(w->cbUpdateTable->isChecked());
    EXPECT_TRUE(w->Exporter->Template->MasterTables[1]->UpdateMode);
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
        w->lbMasterTables->setCurrentRow(0);
        type(edit(*w, "CODIGO", false), "1");
        type(edit(*w, "CODIGO", true), "2");
        click(*w, w->cbUpdateTable);
        trigger(*w, w->acValidate);
        prompts.fileAnswers = {QString::fromStdString(windowFile)};
        bool busyDuringDialog = false;
        prompts.onPrompt = [&](const QString &) {
            busyDuringDialog = w->Busy && !w->close() && w->isVisible() && !w->acExit->isEnabled();
        };
        trigger(*w, w->acDravel);
        EXPECT_TRUE(busyDuringDialog);
        EXPECT_FALSE(w->Busy);
        ASSERT_EQ(prompts.fileDialogs.size(), 1);
        EXPECT_EQ(prompts.fileDialogs[0].caption, "Guardar Fichero de Exportación ...");
        EXPECT_EQ(prompts.fileDialogs[0].filter,
                  "Fichero de Exportación de Datos Velmor (*.vmd);;Todos los ficheros (*.*)");
        EXPECT_EQ(prompts.fileDialogs[0].defaultSuffix, "vmd");
        EXPECT_TRUE(prompts.fileDialogs[0].confirmOverwrite);
        QStringList messages = w->lvExportInfo->messages();
        EXPECT_EQ(messages.mid(5),
                  QStringList({"Comienzo del proceso de exportación",
                               "Fichero resultante " + QString::fromStdString(windowFile),
                               "Fin del proceso de exportación"}));
        EXPECT_EQ(w->sbMain->progressText(), "Traspasando ARTICULOS (2 de 2)");
        EXPECT_EQ(w->sbMain->pbProcessIE->value(), 2);

        prompts.onPrompt = {};
        trigger(*w, w->acDravel); // cancelled
        EXPECT_EQ(w->lvExportInfo->messages().mid(8),
                  QStringList({"Comienzo del proceso de exportación", "Proceso cancelado",
                               "Fin del proceso de exportación"}));
    }
    const std::string commandFile = database.dir().file("command.vmd").string();
    CommandRun command =
        run(std::string(DRAVEL_BINARY) + " export --database " + database.name() + " --template " +
            templatePath + " --output " + commandFile +
            " --select CLIENTES,ARTICULOS --update CLIENTES --filter CLIENTES.CODIGO=1..2");
    ASSERT_EQ(command.status, 0) << command.output;
    std::string written = readFile(windowFile);
    EXPECT_NE(written.find("UPDATE CLIENTES"), std::string::npos) << written;
    EXPECT_NE(written.find("INSERT INTO ARTICULOS"), std::string::npos) << written;
    EXPECT_EQ(written, readFile(commandFile));
}

TEST_F(MainForm, EscapeDuringARunCancelsItAndWritesNothing)
{
    const std::string file = database.dir().file("cancelled.vmd").string();
    auto w = open();
    tick(*w, 0);
    trigger(*w, w->acValidate);
    prompts.fileAnswers = {QString::fromStdString(file)};
    // Pressed when the run reports its beginning.
    bool pressed = false;
    QObject::connect(w->lvExportInfo->model(), &QAbstractItemModel::rowsInserted, w.get(), [&] {
        if (!pressed) {
            pressed = true;
            QTest::keyClick(w.get(), Qt::Key_Escape);
        }
    });
    trigger(*w, w->acDravel);
    EXPECT_FALSE(w->Busy);
    EXPECT_TRUE(prompts.fileDialogs.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(w->lvExportInfo->messages().contains("Proceso cancelado"))
        << w->lvExportInfo->messages().join(" | ").toStdString();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainForm, ExportWithoutRowsSaysSo)
{
    auto w = open();
    tick(*w, 0);
    w->lbMasterTables->setCurrentRow(0);
    type(edit(*w, "CODIGO", false), "100");
    type(edit(*w, "CODIGO", true), "200");
    trigger(*w, w->acValidate);
    trigger(*w, w->acDravel);
    EXPECT_EQ(prompts.shown,
              QStringList({"information: Exportación de Datos | No ha habido resultados!"}));
    EXPECT_TRUE(prompts.fileDialogs.isEmpty());
}

TEST_F(MainForm, ImportsADataFileInOneTransaction)
{
    test::TempDatabase target(schema);
    target.connection().close();
    const std::string dataFile = target.dir().file("in.vmd").string();
    std::ofstream(dataFile, std::ios::binary)
        << "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES ('7', 'Sol');\r\n"
           "INSERT INTO NADA (X) VALUES ('1');\r\n"
           "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES ('8', 'Mar');\r\n";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(target.dir().path()); // error.log goes there
    {
        TFMain w(nullptr, target.name(), templatePath);
        w.show();
        click(w, w.cbImportar);
        prompts.fileAnswers = {QString::fromStdString(dataFile)};
        trigger(w, w.acDravel);
        EXPECT_EQ(prompts.fileDialogs.at(0).caption, "Abrir Fichero de Exportación ...");
        QStringList messages = w.lvExportInfo->messages();
        ASSERT_EQ(messages.size(), 6) << messages.join("\n").toStdString();
        EXPECT_EQ(messages[0], "Comienzo del proceso de importación");
        EXPECT_EQ(messages[1], "Cargado fichero " + QString::fromStdString(dataFile));
        EXPECT_EQ(messages[2], "Transacción iniciada");
        EXPECT_TRUE(messages[3].startsWith("Error en línea (1): ")) << messages[3].toStdString();
        EXPECT_EQ(messages.mid(4),
                  QStringList({"Transacción finalizada", "Fin del proceso de importación"}));
        EXPECT_EQ(w.sbMain->pbProcessIE->value(), 3);
    }
    std::filesystem::current_path(previous);
    EXPECT_NE(readFile(target.dir().file("error.log").string()).find("Error en l"),
              std::string::npos);
    target.connection().open();
    EXPECT_EQ(target.column("SELECT NOMBRE FROM CLIENTES ORDER BY CODIGO"),
              (std::vector<std::string>{"Sol", "Mar"}));
}

TEST_F(MainForm, RunFailureIsShownAndLeavesTheWindowUsable)
{
    TFMain w(nullptr, database.dir().file("missing.fdb").string(), templatePath);
    w.show();
    click(w, w.cbImportar);
    trigger(w, w.acDravel);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith("error: ")) << prompts.shown[0].toStdString();
    EXPECT_FALSE(w.Busy);
    w.updateActions();
    EXPECT_TRUE(w.acDravel->isEnabled());
    EXPECT_TRUE(w.acExit->isEnabled());
}

TEST_F(MainForm, MissingTemplateIsShownAndBrokenTemplateFailsTheCreation)
{
    const std::string missing = database.dir().file("none.vmt").string();
    {
        TFMain w(nullptr, database.name(), missing);
        EXPECT_EQ(prompts.shown, QStringList({"error: El fichero de plantilla " +
                                              QString::fromStdString(missing) + " no existe"}));
        EXPECT_EQ(w.lbMasterTables->count(), 0);
        EXPECT_TRUE(w.lbTemplateName->text().isEmpty());
    }
    const std::string broken = database.dir().file("broken.vmt").string();
    std::ofstream(broken, std::ios::binary)
        << "[Import/Export Template ::Velmor::]\r\nName=x\r\nCreationDate=no es fecha\r\n";
    EXPECT_THROW(TFMain(nullptr, database.name(), broken), Error);
}

TEST_F(MainForm, BoundThatDoesNotReadIsShownWhenItsEditorsAre)
{
    writeTemplate(templatePath, "32/13/2020");
    auto w = open();
    EXPECT_TRUE(prompts.shown.isEmpty());
    w->lbMasterTables->setCurrentRow(1);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith("error: ")) << prompts.shown[0].toStdString();
    // Every editor is there all the same, and the window goes on.
    EXPECT_TRUE(w->filterEditor("ALTA", false));
    EXPECT_TRUE(w->filterEditor("ALTA", true));
    EXPECT_EQ(edit(*w, "CODIGO", true)->text(), "99");
}

TEST_F(MainForm, KeepsItsPlacementInDvIbIni)
{
    {
        auto w = open();
        w->resize(600, 700);
        w->close();
    }
    QSettings stored(TFMain::placementFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("FMain/Height").toInt(), 700);
    auto again = open();
    EXPECT_EQ(again->height(), 700);
    EXPECT_EQ(again->width(), 600);
}

// Without a host database or with a missing template the window takes both
// from "export.ini"; with both it takes the host's.
TEST(MainFormSettings, FallsBackToExportIni)
{
    test::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string existing = dir.file("host.vmt").string();
    std::ofstream(existing) << "x";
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

    std::ofstream(dir.file("export.ini")) << "[General]\n";
    MainFormSettings defaults = mainFormSettings(nullptr, nullptr, folder);
    EXPECT_EQ(defaults.templateFile, folder + "/export_template.vmt");
    EXPECT_EQ(defaults.databaseName, "");
}

// The library as a host program uses it: loaded by path, the entry point
// resolved by name.
class Library : public MainForm
{
protected:
    Library()
    {
        handle = dlopen(DRAVELLIB_PATH, RTLD_NOW | RTLD_LOCAL);
        show = reinterpret_cast<Show>(dlsym(handle, "DV_ShowMainForm"));
    }
    // The library stays loaded: Qt may still refer to its classes.

    using Show = int (*)(QWidget *, const char *, const char *);
    void *handle = nullptr;
    Show show = nullptr;
};

TEST_F(Library, ShowMainFormReturnsTwoWhenClosed)
{
    ASSERT_TRUE(show) << dlerror();
    QTimer::singleShot(0, [] {
        if (QWidget *window = QApplication::activeModalWidget())
            window->close();
    });
    EXPECT_EQ(show(nullptr, database.name().c_str(), templatePath.c_str()), 2);
}

TEST_F(Library, CreationFailureReachesTheHostAsAnException)
{
    ASSERT_TRUE(show) << dlerror();
    const std::string broken = database.dir().file("broken.vmt").string();
    std::ofstream(broken, std::ios::binary)
        << "[Import/Export Template ::Velmor::]\r\nName=x\r\nCreationDate=no es fecha\r\n";
    try {
        show(nullptr, database.name().c_str(), broken.c_str());
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &failure) {
        EXPECT_NE(std::string(failure.what()).find("fecha"), std::string::npos) << failure.what();
    }
}

TEST(LibrarySymbols, OnlyTheEntryPointsAreExported)
{
    CommandRun symbols = run(std::string("nm -D --defined-only ") + DRAVELLIB_PATH);
    ASSERT_EQ(symbols.status, 0) << symbols.output;
    std::istringstream lines(symbols.output);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(line.rfind(' ') + 1));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DV_ShowMainForm", "DV_ShowTemplateBuilder"}));
}

} // namespace
