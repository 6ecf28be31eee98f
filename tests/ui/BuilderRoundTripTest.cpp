#include "BuilderFixture.h"
#include "ScriptedPrompts.h"
#include "support/Process.h"

#include "ui/FFilterField.h"
#include "ui/FilterEditors.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

using namespace dravel;
using dravel::test::BuilderTest;

namespace {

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
    database.exec({"INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES (1, 'Ana')",
                   "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES (5, 'Luis')",
                   "INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES (8, 'Eva')",
                   "INSERT INTO VENTAS VALUES ('A', 1, 5)",
                   "INSERT INTO VENTAS VALUES ('A', 2, 8)"});
    test::ScriptedPrompts prompts;

    addMasters({"CLIENTES"});
    select(window->lbMasterTables, {"CLIENTES"});
    select(window->lbTables, {"VENTAS"});
    ASSERT_TRUE(window->runAction(window->acPasarTablaEsclava));
    select(window->lbMasterTables, {"CLIENTES"});
    select(window->lbFields, {"CODIGO"});
    ASSERT_TRUE(window->runAction(window->acPasarCampoFiltro));
    window->lvFilterFields->topLevelItem(0)->setSelected(true);

    bool edited = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TFFilterField *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        SetEditorValue(dialog->minEditor, Value::integer(1));
        SetEditorValue(dialog->maxEditor, Value::integer(5));
        dialog->btnAceptar->click();
        edited = true;
    });
    tpl().Modified = false;
    ASSERT_TRUE(window->runAction(window->acEditFilterField));
    ASSERT_TRUE(edited);
    EXPECT_TRUE(tpl().Modified);
    EXPECT_EQ(window->lvFilterFields->topLevelItem(0)->text(3), "1");
    EXPECT_EQ(window->lvFilterFields->topLevelItem(0)->text(4), "5");

    const std::string templateFile = database.dir().file("clientes.vmt").string();
    prompts.fileAnswers.push_back(QString::fromStdString(templateFile));
    ASSERT_TRUE(window->runAction(window->acSaveAs));
    ASSERT_TRUE(prompts.shown.filter("error").isEmpty()) << prompts.shown.join("\n").toStdString();

    // The embedded engine lets one process at a time open a database.
    window.reset();
    database.connection().close();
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
