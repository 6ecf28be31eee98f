/*
 * Gives the builder tests a real window on a temporary database, with helpers that work it through
 * its named widgets and actions. Tables are picked in the list widgets by their text, an action is
 * run on the selection, and the outcome can be read both from the widgets and from the window's
 * template. Comparing the two is how tests notice a list that was not refreshed.
 */
#pragma once

#include "NamedWidgets.h"
#include "support/TempDatabase.h"
#include "ui/FMainTemplate.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>

namespace dravel::test {

// VENTAS shares CODIGO with CLIENTES, and LINEAS shares SERIE and NUMERO with VENTAS, but no
// foreign keys are declared. The list lasts as long as the program, so a test can build a second,
// empty database from it.
inline const std::initializer_list<std::string> builderSchema = {
    "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30), "
    "ALTA DATE, SALDO DOUBLE PRECISION)",
    "CREATE TABLE VENTAS (SERIE CHAR(1) NOT NULL, NUMERO INTEGER NOT NULL, CODIGO INTEGER, "
    "PRIMARY KEY (SERIE, NUMERO))",
    "CREATE TABLE LINEAS (SERIE CHAR(1) NOT NULL, NUMERO INTEGER NOT NULL, "
    "LINEA INTEGER NOT NULL, IMPORTE NUMERIC(12,2), PRIMARY KEY (SERIE, NUMERO, LINEA))",
    "CREATE TABLE T1 (A INTEGER)",
    "CREATE TABLE T2 (A INTEGER)",
    "CREATE TABLE B (A INTEGER)",
};

// A builder window on a small database: CLIENTES with a key, VENTAS and
// LINEAS with composite keys, and three key-less tables T1, T2 and B.
class BuilderTest : public testing::Test
{
protected:
    BuilderTest()
        : database(builderSchema), window(std::make_unique<TFMainTemplate>(database.name()))
    {
    }

    // This is the window's live template, not a copy: setting FileName or Modified through it
    // changes what the commands do next. The reference must not be used once a test has reset the
    // window.
    TExportTemplate &tpl() { return window->exportTemplate(); }

    // The window's parts, found by their object names as a user's tools
    // find them.
    QAction *action(const char *name) const { return named<QAction>(*window, name); }
    QLineEdit *edName() const { return named<QLineEdit>(*window, "edName"); }
    QLineEdit *edAuthor() const { return named<QLineEdit>(*window, "edAuthor"); }
    QLineEdit *edDestFile() const { return named<QLineEdit>(*window, "edDestFile"); }
    QLineEdit *edAlias() const { return named<QLineEdit>(*window, "edAlias"); }
    QListWidget *lbTables() const { return named<QListWidget>(*window, "lbTables"); }
    BuilderList *lbMasterTables() const { return named<BuilderList>(*window, "lbMasterTables"); }
    QListWidget *lbSlaveTables() const { return named<QListWidget>(*window, "lbSlaveTables"); }
    BuilderList *lbFields() const { return named<BuilderList>(*window, "lbFields"); }
    QLabel *lbMasterTable() const { return named<QLabel>(*window, "lbMasterTable"); }
    FilterFieldView *lvFilterFields() const
    {
        return named<FilterFieldView>(*window, "lvFilterFields");
    }
    QLabel *statusName() const { return named<QLabel>(*window, "statusName"); }
    QLabel *statusFile() const { return named<QLabel>(*window, "statusFile"); }

    // Selects exactly the entries with these texts.
    static void select(QListWidget *list, const QStringList &texts)
    {
        // The old selection is cleared once, up front, because the Select flag below adds to the
        // selection without dropping other entries.
        list->clearSelection();
        for (const QString &text : texts) {
            const auto found = list->findItems(text, Qt::MatchExactly);
            // Each text has to match one entry, so a missing or repeated name fails here. A failed
            // ASSERT leaves this helper only; the calling test goes on.
            ASSERT_EQ(found.size(), 1) << text.toStdString();
            list->setCurrentItem(found.first(), QItemSelectionModel::Select);
        }
    }

    static QStringList texts(const QListWidget *list)
    {
        // Texts are in row order, so comparing them with masterNames() checks the order as well as
        // the content.
        QStringList result;
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->text();
        return result;
    }

    QStringList masterNames()
    {
        // Read from the template, not from the list widget that shows it.
        QStringList names;
        for (const auto &master : tpl().MasterTables)
            names << QString::fromStdString(master->TableName);
        return names;
    }

    // Moves the tables into the masters as a user would, with the button.
    void addMasters(const QStringList &tables)
    {
        select(lbTables(), tables);
        // runAction() returns false when the action is off, so a selection that does not enable
        // the button fails here and not later in the test.
        ASSERT_TRUE(window->runAction(action("acPasarTablaMaestra")));
    }

    // The order matters: the window is built from the database's name, and members are destroyed
    // in reverse, so the window goes before the database it works on.
    TempDatabase database;
    std::unique_ptr<TFMainTemplate> window;
};

} // namespace dravel::test
