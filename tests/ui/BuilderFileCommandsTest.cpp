/*
 * Runs the builder window's new, open, save, save-as and close commands and compares the screen,
 * the template in memory and the files on disk with what each should leave. A test queues answers
 * in the scripted prompts, triggers an action by its object name, then reads back which prompts
 * were shown. Answers have to be queued before the action, because they are used while it runs.
 * The temporary database folder is the current folder during a test, so a template saved under a
 * bare name lands there. Results on disk are checked by loading the file into a second template,
 * never by trusting the window's own.
 */
#include "BuilderFixture.h"
#include "ScriptedPrompts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

#include <filesystem>
#include <fstream>

using namespace dravel;
using dravel::test::BuilderTest;
using dravel::test::ScriptedPrompts;

namespace {

// Runs the test in a folder of its own, as a host's current folder.
class CurrentFolder
{
public:
    // The old folder is read in the initializer, before the body changes it; read afterwards, it
    // would be the new folder and the destructor would restore nothing.
    explicit CurrentFolder(const std::filesystem::path &folder)
        : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // The current folder belongs to the whole process, so it has to go back before the next test
    // resolves a relative name.
    ~CurrentFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

class BuilderFiles : public BuilderTest
{
protected:
    // The base class is constructed first, so the database folder already exists here. On the way
    // out the order is reversed: the process leaves the folder before the base destroys the
    // database that owns it.
    BuilderFiles() : folder(database.dir().path()) {}

    // A template with one master, saved and unmodified.
    std::string savedTemplate(const std::string &name)
    {
        // The master comes first because the save action does not run on an unmodified template.
        // The file name is set directly, with a full path, so no file dialog is needed; callers
        // get that same path back to reread the file.
        addMasters({"CLIENTES"});
        tpl().FileName = database.dir().file(name).string();
        window->runAction(action("acSave"));
        EXPECT_FALSE(tpl().Modified);
        return tpl().FileName;
    }

    ScriptedPrompts prompts;
    CurrentFolder folder;
};

} // namespace

TEST_F(BuilderFiles, FirstSaveWritesTheDefaultFileWithoutAsking)
{
    // No file name is set here, so the save falls to export_template.vmt in the current folder,
    // and both the empty prompt list and the file's existence are checked.
    addMasters({"CLIENTES"});
    edName()->setText("Clientes");
    ASSERT_TRUE(window->runAction(action("acSave")));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    EXPECT_TRUE(std::filesystem::exists(database.dir().file("export_template.vmt")));
    EXPECT_FALSE(tpl().Modified);
    EXPECT_EQ(statusName()->text(), "Clientes");
    EXPECT_EQ(statusFile()->text(), "export_template.vmt");
    // With nothing changed the save actions are off.
    EXPECT_FALSE(window->runAction(action("acSave")));
    EXPECT_FALSE(window->runAction(action("acSaveAs")));

    // Save as always asks, and does not ask before replacing.
    addMasters({"VENTAS"});
    // A full path this time: the destination field has to show it unchanged, while the default
    // file is shown by its bare name.
    const QString other = QString::fromStdString(database.dir().file("otra.vmt").string());
    prompts.fileAnswers.push_back(other);
    ASSERT_TRUE(window->runAction(action("acSaveAs")));
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs[0].caption, "Guardar Plantilla de Exportación ...");
    EXPECT_EQ(prompts.fileDialogs[0].defaultSuffix, "vmt");
    EXPECT_FALSE(prompts.fileDialogs[0].confirmOverwrite);
    EXPECT_EQ(edDestFile()->text(), other);
    EXPECT_TRUE(std::filesystem::exists(other.toStdString()));
}

TEST_F(BuilderFiles, NewTemplateKeepsNameAuthorAndFile)
{
    addMasters({"CLIENTES"});
    edName()->setText("Clientes");
    edAuthor()->setText("Ana");
    window->runAction(action("acSave"));
    addMasters({"VENTAS"});

    // Cancel comes first because it must leave everything as it was, VENTAS included, which is not
    // in the file yet. The same change then serves for the No answer below.
    prompts.questionAnswers = {QMessageBox::Cancel};
    window->runAction(action("acNewTemplate"));
    EXPECT_EQ(prompts.shown.last(), "question: " + QApplication::applicationName() +
                                        " | ¿Guardar los cambios en export_template.vmt?");
    EXPECT_EQ(masterNames(), QStringList({"CLIENTES", "VENTAS"}));

    prompts.questionAnswers = {QMessageBox::No};
    window->runAction(action("acNewTemplate"));
    // The template and the list widget are checked separately, since emptying one without
    // refreshing the other would leave the window showing tables the template no longer has.
    EXPECT_TRUE(tpl().MasterTables.empty());
    EXPECT_EQ(lbMasterTables()->count(), 0);
    EXPECT_EQ(edName()->text(), "Clientes");
    EXPECT_EQ(edAuthor()->text(), "Ana");
    EXPECT_EQ(edDestFile()->text(), "export_template.vmt");
    EXPECT_FALSE(tpl().Modified);

    // Nothing changed: no prompt.
    const auto shown = prompts.shown.size();
    window->runAction(action("acNewTemplate"));
    EXPECT_EQ(prompts.shown.size(), shown);
}

TEST_F(BuilderFiles, OpenWithYesSavesAndOpensNothing)
{
    const std::string file = savedTemplate("uno.vmt");
    addMasters({"VENTAS"});
    prompts.questionAnswers = {QMessageBox::Yes};
    window->runAction(action("acLoad"));
    // The list is compared as a whole: a single question and no file dialog after it shows that
    // the command ended with the save.
    EXPECT_EQ(prompts.shown, QStringList({"question: Abrir Plantilla | ¿Guardar los cambios?"}));
    EXPECT_FALSE(tpl().Modified);
    // A fresh template knows only what is on disk. Two masters there, CLIENTES and VENTAS, prove
    // that Yes wrote the pending change.
    TExportTemplate reread;
    reread.FileName = file;
    reread.Load();
    EXPECT_EQ(reread.MasterTables.size(), 2u);
}

TEST_F(BuilderFiles, OpeningTheSameFileTwiceDoesNotDoubleTheMasters)
{
    const std::string file = savedTemplate("uno.vmt");
    addMasters({"VENTAS"});
    window->runAction(action("acSave"));
    // Selecting VENTAS fills the detail label first; without this the empty checks at the end
    // would pass even if opening a file cleared nothing.
    select(lbMasterTables(), {"VENTAS"});
    ASSERT_EQ(lbMasterTable()->text(), "VENTAS");

    // A load that appended to the current masters would give CLIENTES, VENTAS, CLIENTES, VENTAS
    // after the first round. The template was saved just before, so no question comes up and each
    // round needs just a file answer.
    for (int round = 0; round < 2; ++round) {
        prompts.fileAnswers.push_back(QString::fromStdString(file));
        window->runAction(action("acLoad"));
        EXPECT_EQ(masterNames(), QStringList({"CLIENTES", "VENTAS"}));
    }
    EXPECT_EQ(texts(lbMasterTables()), masterNames());
    EXPECT_EQ(prompts.fileDialogs.last().caption, "Abrir Plantilla de Exportación ...");
    EXPECT_FALSE(tpl().Modified);
    // Nothing shows a master of the template that was replaced.
    EXPECT_EQ(lbMasterTable()->text(), "");
    EXPECT_EQ(lbSlaveTables()->count(), 0);
    EXPECT_EQ(lbFields()->count(), 0);
    EXPECT_EQ(lvFilterFields()->topLevelItemCount(), 0);
}

TEST_F(BuilderFiles, AFailedSaveIsShownAndStopsTheCommand)
{
    addMasters({"CLIENTES"});
    // The parent folders do not exist, so the file cannot be created and the save has to fail.
    tpl().FileName = database.dir().file("no/such/folder/t.vmt").string();
    prompts.questionAnswers = {QMessageBox::Yes};
    window->runAction(action("acNewTemplate"));
    // Two prompts: the question answered Yes, then the error from the save it started.
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].startsWith("error: ")) << prompts.shown[1].toStdString();
    EXPECT_EQ(masterNames(), QStringList({"CLIENTES"})) << "a new template was not started";
    EXPECT_TRUE(tpl().Modified);

    // Closing: Yes with a failing save, then Cancel, keep the window open.
    window->show();
    // The first close takes Yes, fails to save and is refused; the second takes Cancel and is
    // refused too. The template stays modified throughout, which is why the question comes back
    // each time.
    prompts.questionAnswers = {QMessageBox::Yes, QMessageBox::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // The save still cannot succeed, so giving up the changes is the answer that lets the window
    // close.
    prompts.questionAnswers = {QMessageBox::No};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(window->result(), 2);
}

// A file that does not read leaves the window with the template it held,
// and everything shows that template: a later save must not replace the
// file that failed to read.
TEST_F(BuilderFiles, OpeningABrokenFileShowsTheErrorAndKeepsTheTemplate)
{
    edName()->setText("Clientes");
    edAuthor()->setText("Ana");
    const std::string file = savedTemplate("uno.vmt");
    const std::string broken = database.dir().file("broken.vmt").string();
    // Name and Author stand before the bad date on purpose: a load that filled the live template
    // while reading would leave Roto and Nadie behind when it failed. The stream is a temporary,
    // so the file is flushed and closed by the end of this statement, before the window opens it.
    std::ofstream(broken, std::ios::binary) << "[Import/Export Template ::Velmor::]\r\n"
                                               "Name=Roto\r\nAuthor=Nadie\r\n"
                                               "CreationDate=not a date\r\n";
    prompts.fileAnswers.push_back(QString::fromStdString(broken));
    window->runAction(action("acLoad"));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.last().startsWith("error: ")) << prompts.shown.last().toStdString();
    EXPECT_EQ(masterNames(), QStringList({"CLIENTES"}));
    EXPECT_EQ(texts(lbMasterTables()), masterNames());
    EXPECT_EQ(tpl().FileName, file);
    EXPECT_EQ(edDestFile()->text(), QString::fromStdString(file));
    EXPECT_EQ(edName()->text(), "Clientes");
    EXPECT_EQ(edAuthor()->text(), "Ana");
    EXPECT_EQ(statusName()->text(), "Clientes");
    EXPECT_EQ(statusFile()->text(), QString::fromStdString(file));
    EXPECT_FALSE(tpl().Modified);
}

// After "Nueva Plantilla" the template still carries the previous file's
// name; its first save asks before replacing that file, and No lets the
// person choose another.
TEST_F(BuilderFiles, FirstSaveOfANewTemplateAsksBeforeReplacing)
{
    const std::string file = savedTemplate("uno.vmt");
    window->runAction(action("acNewTemplate"));
    addMasters({"VENTAS"});
    const QString other = QString::fromStdString(database.dir().file("otra.vmt").string());
    // No refuses the replacement and leads to the file dialog, which takes the queued name. The
    // expected list below fixes that order, question first and dialog second.
    prompts.questionAnswers = {QMessageBox::No};
    prompts.fileAnswers = {other};
    ASSERT_TRUE(window->runAction(action("acSave")));
    EXPECT_EQ(prompts.shown,
              QStringList({"question: Guardar Plantilla | El fichero " +
                               QString::fromStdString(file) + " ya existe. ¿Desea reemplazarlo?",
                           "save: Guardar Plantilla de Exportación ..."}));
    TExportTemplate first;
    first.FileName = file;
    first.Load();
    ASSERT_EQ(first.MasterTables.size(), 1u);
    EXPECT_EQ(first.MasterTables[0]->TableName, "CLIENTES") << "the first file is untouched";
    EXPECT_EQ(tpl().FileName, other.toStdString());

    // Saved once: the next saves write without asking.
    addMasters({"T1"});
    // Clearing the record makes the empty check cover this save alone. T1 was added just before so
    // that the save action is on again.
    prompts.shown.clear();
    ASSERT_TRUE(window->runAction(action("acSave")));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();

    // Yes replaces the file.
    window->runAction(action("acNewTemplate"));
    addMasters({"B"});
    prompts.questionAnswers = {QMessageBox::Yes};
    ASSERT_TRUE(window->runAction(action("acSave")));
    // Exactly one master, B, shows that the file was replaced and not added to: before this save
    // it held VENTAS and T1.
    TExportTemplate replaced;
    replaced.FileName = other.toStdString();
    replaced.Load();
    ASSERT_EQ(replaced.MasterTables.size(), 1u);
    EXPECT_EQ(replaced.MasterTables[0]->TableName, "B");
}
