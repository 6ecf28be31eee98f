/*
 * Drives the template builder window through its lists, actions, keys and hand-made drag events,
 * then compares what the widgets show with the template held behind them. A typical test adds
 * masters, selects rows in the lists, runs a command by `runAction` or a key press, and reads the
 * result both from a list's texts and from `tpl()`. Setup steps set `Modified` as well, so tests
 * clear it by hand before the step whose effect on it they check. Item positions and enabled
 * states depend on the event loop or on `updateActions`, which is why these are run before such
 * values are read.
 */
#include "BuilderFixture.h"
#include "ScriptedPrompts.h"

#include "db/DateTime.h"
#include "db/Error.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

using namespace dravel;
using dravel::test::BuilderTest;

namespace {

// Drags builder MIME data from `source` onto `target` and drops it at `at`
// (viewport coordinates) when the target accepts it there, as a drag does.
template <class Source, class Target> void dropOn(Source *source, Target *target, QPoint at)
{
    // Rows are laid out when events run, so the target can tell which of them lies under `at`.
    QApplication::processEvents();
    // The three events hold just the raw pointer, so this owner has to outlive them all; it is
    // declared first and therefore destroyed last.
    std::unique_ptr<QMimeData> data(source->dragMimeData());
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &move);
    // A refused move ends the helper without any failure, since Qt delivers no drop there either.
    // Callers that expect a refusal must check that the model stayed as it was.
    if (!move.isAccepted())
        return;
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &drop);
}

// `row` must exist in the list. The window stays shown afterwards, which later steps of a test may
// see.
QPoint centreOf(QListWidget *list, int row)
{
    // Views lay their items out when the event loop runs.
    list->window()->show();
    QApplication::processEvents();
    return list->visualItemRect(list->item(row)).center();
}

} // namespace

TEST_F(BuilderTest, ListsTheDatabaseTablesAndStartsUnmodified)
{
    // The names come in alphabetical order, and other tests count on these tables being there.
    EXPECT_EQ(texts(lbTables()), QStringList({"B", "CLIENTES", "LINEAS", "T1", "T2", "VENTAS"}));
    EXPECT_FALSE(tpl().Modified);
    EXPECT_EQ(edDestFile()->text(), "export_template.vmt");
    EXPECT_EQ(window->windowTitle(), "TRaspaso de datos InterBase");
    EXPECT_GE(window->minimumWidth(), 670);
    EXPECT_GE(window->minimumHeight(), 590);
    // Brings the enabled states up to date with the present selection before they are read:
    // nothing is modified yet, so there is nothing to save, and no table is picked to become a
    // master.
    window->updateActions();
    EXPECT_FALSE(action("acSave")->isEnabled());
    EXPECT_FALSE(action("acPasarTablaMaestra")->isEnabled());
}

TEST_F(BuilderTest, ConnectionFailureLeavesTheConstructor)
{
    // An empty path and a path to a file that does not exist both have to end in `Error` from the
    // constructor itself, so that no window without a database is ever handed out.
    EXPECT_THROW(TFMainTemplate(""), Error);
    EXPECT_THROW(TFMainTemplate((database.dir().file("missing.fdb")).string()), Error);
}

TEST_F(BuilderTest, DatabasePathComesFromTheEnvironmentBeforeExportIni)
{
    setenv("DRAVEL_DATABASE", "/data/pos.fdb", 1);
    EXPECT_EQ(TFMainTemplate::configuredDatabasePath(), "/data/pos.fdb");
    // Needed for the second check, which looks past the environment, and it keeps the value from
    // reaching later tests in the same process.
    unsetenv("DRAVEL_DATABASE");
    // The test program's folder has no export.ini.
    EXPECT_EQ(TFMainTemplate::configuredDatabasePath(), "");
}

TEST_F(BuilderTest, MovingATableTwiceKeepsOneMasterAndMovesTheOthers)
{
    addMasters({"CLIENTES"});
    EXPECT_TRUE(tpl().Modified);
    // CLIENTES is already a master and is passed over while VENTAS is still added, so the count
    // goes from 1 to 2 and not to 3. One repeated name must not stop the rest of the selection.
    addMasters({"CLIENTES", "VENTAS"});
    EXPECT_EQ(masterNames(), QStringList({"CLIENTES", "VENTAS"}));
    EXPECT_EQ(texts(lbMasterTables()), masterNames());
    // Masters are copies with their own fields.
    ASSERT_EQ(tpl().MasterTables[1]->Fields.size(), 3u);
    // The size was asserted just above, so indexing the first field is valid here. A master's
    // `Template` must point back to the template that owns it.
    EXPECT_TRUE(tpl().MasterTables[1]->Fields[0]->PrimaryKey);
    EXPECT_EQ(tpl().MasterTables[1]->Template, &tpl());
}

TEST_F(BuilderTest, NewMastersGoWhereTheSelectedMasterWas)
{
    addMasters({"B"});
    select(lbMasterTables(), {"B"});
    addMasters({"T1", "T2"});
    // Each new master is put at the index the selected one had at the start, here 0: T1 gives T1,
    // B and then T2 gives T2, T1, B. The added tables therefore end up in reverse order.
    EXPECT_EQ(masterNames(), QStringList({"T2", "T1", "B"}));
}

TEST_F(BuilderTest, SlavesRefuseTheMasterItselfAndRepeats)
{
    addMasters({"CLIENTES"});
    select(lbMasterTables(), {"CLIENTES"});
    select(lbTables(), {"CLIENTES", "VENTAS"});
    // The first run adds VENTAS and passes over CLIENTES, which is the master itself; the second
    // finds VENTAS already there. Both runs return true, because the result tells whether the
    // action ran and not whether it added anything.
    ASSERT_TRUE(window->runAction(action("acPasarTablaEsclava")));
    ASSERT_TRUE(window->runAction(action("acPasarTablaEsclava")));
    EXPECT_EQ(texts(lbSlaveTables()), QStringList({"VENTAS"}));
    const TExpMasterTable &master = *tpl().MasterTables[0];
    ASSERT_EQ(master.SlaveTables.size(), 1u);
    // The slave points back to the very master object in the template, not to a copy of it, which
    // is why addresses are compared.
    EXPECT_EQ(master.SlaveTables[0]->Master, &master);

    select(lbSlaveTables(), {"VENTAS"});
    EXPECT_TRUE(window->runAction(action("acQuitarTablaEsclava")));
    EXPECT_TRUE(master.SlaveTables.empty());
    EXPECT_EQ(lbSlaveTables()->count(), 0);
}

TEST_F(BuilderTest, DroppingAMasterOnItselfChangesNothing)
{
    addMasters({"B", "CLIENTES", "T1"});
    // Adding the masters has set the flag; without this reset the check after the drop could not
    // tell whether the drop changed anything.
    tpl().Modified = false;
    select(lbMasterTables(), {"CLIENTES"});
    // CLIENTES is at row 1 and is dropped on row 1, so neither the order nor the flag may change.
    dropOn(lbMasterTables(), lbMasterTables(), centreOf(lbMasterTables(), 1));
    EXPECT_EQ(masterNames(), QStringList({"B", "CLIENTES", "T1"}));
    EXPECT_FALSE(tpl().Modified);

    // Moving down from row 1 to row 2 takes over that row's place: T1 slides up to 1 and CLIENTES
    // ends at 2, behind the row it was dropped on.
    dropOn(lbMasterTables(), lbMasterTables(), centreOf(lbMasterTables(), 2));
    EXPECT_EQ(masterNames(), QStringList({"B", "T1", "CLIENTES"}));
    EXPECT_TRUE(tpl().Modified);
    // The current master follows the moved object to its new index instead of staying with the old
    // row number.
    EXPECT_EQ(window->currentMaster(), tpl().MasterTables[2].get());

    // Fields dropped on the master list are refused.
    tpl().Modified = false;
    lbFields()->item(0)->setSelected(true);
    dropOn(lbFields(), lbMasterTables(), centreOf(lbMasterTables(), 0));
    EXPECT_EQ(masterNames(), QStringList({"B", "T1", "CLIENTES"}));
    EXPECT_FALSE(tpl().Modified);
}

TEST_F(BuilderTest, ClickingAMasterShowsItAndMarksNothingModified)
{
    addMasters({"CLIENTES", "VENTAS"});
    // Written straight into the model, so the box can show it only if the click loads it. Filling
    // the box must not count as an edit, which the check of `Modified` below covers.
    tpl().MasterTables[1]->Alias = "Ventas";
    tpl().Modified = false;
    window->show();
    // Item views receive mouse events on their viewport, and `centreOf` returns viewport
    // coordinates.
    QTest::mouseClick(lbMasterTables()->viewport(), Qt::LeftButton, {},
                      centreOf(lbMasterTables(), 1));
    EXPECT_EQ(lbMasterTable()->text(), "VENTAS");
    EXPECT_EQ(edAlias()->text(), "Ventas");
    EXPECT_EQ(texts(lbFields()), QStringList({"SERIE", "NUMERO", "CODIGO"}));
    EXPECT_FALSE(tpl().Modified);

    // Typing in the alias box is an edit of the shown master.
    QTest::keyClicks(edAlias(), "X");
    // The key is typed after the loaded text, giving "Ventas" + "X", and reaches the model at
    // once, without the box having to lose the focus.
    EXPECT_EQ(tpl().MasterTables[1]->Alias, "VentasX");
    EXPECT_TRUE(tpl().Modified);
}

TEST_F(BuilderTest, AddingAFilterFieldTwiceAddsItOnce)
{
    addMasters({"CLIENTES"});
    select(lbMasterTables(), {"CLIENTES"});
    select(lbFields(), {"CODIGO"});
    ASSERT_TRUE(window->runAction(action("acPasarCampoFiltro")));
    // CODIGO is offered a second time together with NOMBRE: 1 field plus 1 new one makes 2, in the
    // order they were added.
    select(lbFields(), {"CODIGO", "NOMBRE"});
    ASSERT_TRUE(window->runAction(action("acPasarCampoFiltro")));
    // A reference to the master's own list, so the size check after the removal below reads the
    // live state and not an earlier copy.
    const auto &filterFields = tpl().MasterTables[0]->Filter->FilterFields;
    ASSERT_EQ(filterFields.size(), 2u);
    EXPECT_EQ(filterFields[0]->Field->Name, "CODIGO");
    EXPECT_EQ(filterFields[1]->Field->Name, "NOMBRE");
    // Each filter field needs the way back to its filter; the first one is checked here.
    EXPECT_EQ(filterFields[0]->Filter, tpl().MasterTables[0]->Filter.get());
    ASSERT_EQ(lvFilterFields()->topLevelItemCount(), 2);
    // The key image marks the key field's row only.
    EXPECT_FALSE(lvFilterFields()->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(lvFilterFields()->topLevelItem(1)->icon(0).isNull());
    EXPECT_EQ(lvFilterFields()->topLevelItem(0)->text(1), "CODIGO");

    // Removing them, and the action stays off while the list shows a
    // database table's fields rather than the master's.
    lvFilterFields()->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(window->runAction(action("acQuitarCampoFiltro")));
    EXPECT_EQ(filterFields.size(), 1u);
    // Selecting a database table turns the field list over to that table's fields. SERIE then does
    // not belong to the master, and `runAction` returns false because the action is off.
    select(lbTables(), {"VENTAS"});
    select(lbFields(), {"SERIE"});
    EXPECT_FALSE(window->runAction(action("acPasarCampoFiltro")));
}

TEST_F(BuilderTest, FieldsDroppedOnTheFilterListGoBeforeTheRowUnderThePointer)
{
    addMasters({"CLIENTES"});
    select(lbMasterTables(), {"CLIENTES"});
    select(lbFields(), {"CODIGO"});
    ASSERT_TRUE(window->runAction(action("acPasarCampoFiltro")));
    // With nothing selected in the filter list, the pointer alone decides where SALDO goes.
    lvFilterFields()->clearSelection();
    select(lbFields(), {"SALDO"});
    auto *view = lvFilterFields();
    window->show();
    QApplication::processEvents();
    // Dropped on row 0, which holds CODIGO, so SALDO takes index 0 and CODIGO moves to 1.
    dropOn(lbFields(), view, view->visualItemRect(view->topLevelItem(0)).center());
    auto &filterFields = tpl().MasterTables[0]->Filter->FilterFields;
    ASSERT_EQ(filterFields.size(), 2u);
    EXPECT_EQ(filterFields[0]->Field->Name, "SALDO");

    // Reordering within the list.
    tpl().Modified = false;
    view->clearSelection();
    view->topLevelItem(0)->setSelected(true);
    // Within the list a row dragged down takes the place of the row it is dropped on: SALDO goes
    // from 0 to 1 and CODIGO comes first. Inserting it before row 1 would have left the order
    // unchanged.
    dropOn(view, view, view->visualItemRect(view->topLevelItem(1)).center());
    EXPECT_EQ(filterFields[0]->Field->Name, "CODIGO");
    EXPECT_TRUE(tpl().Modified);
}

TEST_F(BuilderTest, KeyFieldsAreDrawnRedWithTheKeyImageAlsoWhenSelected)
{
    window->show();
    select(lbTables(), {"VENTAS"});
    lbTables()->setCurrentRow(
        lbTables()->row(lbTables()->findItems("VENTAS", Qt::MatchExactly).first()));
    ASSERT_EQ(texts(lbFields()), QStringList({"SERIE", "NUMERO", "CODIGO"}));

    // Counts pure red pixels in a row as painted. It starts 20 pixels in from the left, so red in
    // the key image cannot pass for red text; blended edge pixels do not match and are not
    // counted.
    auto redPixels = [&](int row) {
        QApplication::processEvents();
        const QImage image = lbFields()->viewport()->grab().toImage();
        const QRect rect = lbFields()->visualItemRect(lbFields()->item(row));
        int red = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left() + 20; x <= rect.right(); ++x)
                if (image.pixelColor(x, y) == QColor(0xFF, 0x00, 0x00))
                    ++red;
        return red;
    };
    // Something drawn left of the text, where only the key image goes.
    auto keyImageShown = [&](int row) {
        QApplication::processEvents();
        const QImage image = lbFields()->viewport()->grab().toImage();
        const QRect rect = lbFields()->visualItemRect(lbFields()->item(row));
        // Sampled at the row's right end, clear of the image and the text. On a selected row this
        // is the highlight colour, so the highlight itself is not mistaken for an image.
        const QColor background = image.pixelColor(rect.right(), rect.top() + 1);
        int drawn = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x < rect.left() + 20; ++x)
                if (image.pixelColor(x, y) != background)
                    ++drawn;
        // The margin of 10 pixels keeps a few stray ones, such as those of a frame, from counting
        // as an image.
        return drawn > 10;
    };
    // SERIE and NUMERO, rows 0 and 1, are the key fields of VENTAS; CODIGO in row 2 is not and
    // must hold no red.
    EXPECT_GT(redPixels(0), 0);
    EXPECT_GT(redPixels(1), 0);
    EXPECT_EQ(redPixels(2), 0);
    // Selected text is usually painted in the palette's highlighted-text colour, so a key field
    // has to keep its red against that.
    lbFields()->item(0)->setSelected(true);
    EXPECT_GT(redPixels(0), 0);
    EXPECT_TRUE(keyImageShown(0));
    EXPECT_TRUE(keyImageShown(1));
    EXPECT_FALSE(keyImageShown(2));
    // Being a key may show through colour and image, but the `$P$` marker must not turn up in a
    // row's text.
    for (const QString &text : texts(lbFields()))
        EXPECT_FALSE(text.contains("$P$"));
}

TEST_F(BuilderTest, KeysAndDoubleClicksRunTheirActionsUnderTheirRules)
{
    window->show();
    window->activateWindow();
    // Focus takes effect in an active window, so the key presses below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    lbTables()->setFocus();
    select(lbTables(), {"CLIENTES"});
    // Without a current master Enter makes masters, with one it makes slaves.
    QTest::keyClick(lbTables(), Qt::Key_Return);
    EXPECT_EQ(masterNames(), QStringList({"CLIENTES"}));
    select(lbMasterTables(), {"CLIENTES"});
    select(lbTables(), {"VENTAS"});
    // The same list now adds a slave, since CLIENTES is selected as master. The list's base colour
    // tells the user about this mode, and it has to go once the master is deleted below.
    QTest::keyClick(lbTables(), Qt::Key_Insert);
    EXPECT_EQ(texts(lbSlaveTables()), QStringList({"VENTAS"}));
    EXPECT_EQ(lbTables()->palette().color(QPalette::Base), QColor(0xD6, 0xD6, 0xFE));

    // Enter in the field list adds a filter field only from the master's own
    // fields; a slave's fields are refused.
    select(lbSlaveTables(), {"VENTAS"});
    EXPECT_EQ(texts(lbFields()), QStringList({"SERIE", "NUMERO", "CODIGO"}));
    select(lbFields(), {"SERIE"});
    QTest::keyClick(lbFields(), Qt::Key_Return);
    // The key press reports nothing back, so the refusal is seen from the filter staying empty.
    EXPECT_TRUE(tpl().MasterTables[0]->Filter->FilterFields.empty());

    // Delete on the master list removes it, and nothing shows it any more.
    select(lbMasterTables(), {"CLIENTES"});
    ASSERT_EQ(lbMasterTable()->text(), "CLIENTES");
    lbMasterTables()->setFocus();
    // The deleted master was on display, so each widget that showed its data has to be emptied
    // along with the template: name, alias, slaves, fields and filter rows.
    QTest::keyClick(lbMasterTables(), Qt::Key_Delete);
    EXPECT_TRUE(tpl().MasterTables.empty());
    EXPECT_EQ(lbMasterTable()->text(), "");
    EXPECT_EQ(edAlias()->text(), "");
    EXPECT_EQ(lbSlaveTables()->count(), 0);
    EXPECT_EQ(lbFields()->count(), 0);
    EXPECT_EQ(lvFilterFields()->topLevelItemCount(), 0);
    EXPECT_NE(lbTables()->palette().color(QPalette::Base), QColor(0xD6, 0xD6, 0xFE));
    // The deletion leaves no current master, so the commands that need one must be off after this
    // refresh.
    window->updateActions();
    EXPECT_FALSE(action("acPasarTablaEsclava")->isEnabled());
    EXPECT_FALSE(action("acQuitarTablaEsclava")->isEnabled());
    EXPECT_FALSE(action("acPasarCampoFiltro")->isEnabled());
}

// Tabbing into a list makes an entry current without selecting it: the
// field list stays on the master, whose fields its commands still take.
TEST_F(BuilderTest, TheFieldListFollowsSelectionsNotTheFocus)
{
    addMasters({"CLIENTES"});
    select(lbMasterTables(), {"CLIENTES"});
    select(lbTables(), {"VENTAS"});
    ASSERT_TRUE(window->runAction(action("acPasarTablaEsclava")));
    // Clears the table that was picked to become the slave and selects the master again, so the
    // field list starts on the master's fields.
    lbTables()->clearSelection();
    select(lbMasterTables(), {"CLIENTES"});
    window->show();
    lbMasterTables()->setFocus();
    QApplication::processEvents();
    const QStringList clientes = {"CODIGO", "NOMBRE", "ALTA", "SALDO"};
    for (QListWidget *into : {lbSlaveTables(), lbTables()}) {
        into->setFocus();
        QTest::keyClick(into, Qt::Key_Down); // moves the current entry, selects nothing
        // Leaves both lists with at most a current entry, so a field list that followed the focus
        // would show here by no longer listing the master's fields.
        lbSlaveTables()->clearSelection();
        lbTables()->clearSelection();
        EXPECT_EQ(texts(lbFields()), clientes) << into->objectName().toStdString();
    }
    // Row 1 of the master's fields is NOMBRE. Its arrival in the filter proves that the command
    // still works on the master after the focus has wandered.
    lbFields()->item(1)->setSelected(true);
    QTest::keyClick(lbFields(), Qt::Key_Return);
    ASSERT_EQ(lvFilterFields()->topLevelItemCount(), 1);
    EXPECT_EQ(lvFilterFields()->topLevelItem(0)->text(1), "NOMBRE");

    // Selecting a slave shows its fields; with none selected the master's
    // fields come back.
    select(lbSlaveTables(), {"VENTAS"});
    EXPECT_EQ(texts(lbFields()), QStringList({"SERIE", "NUMERO", "CODIGO"}));
    lbSlaveTables()->clearSelection();
    EXPECT_EQ(texts(lbFields()), clientes);
}

// The alias box takes text only while a master is there to keep it; names
// that do not fit read whole in tooltips; the bound columns keep their
// widths; the status bar's name ends in an ellipsis.
TEST_F(BuilderTest, WhatDoesNotFitReadsWholeAndColumnsKeepTheirWidths)
{
    window->show();
    QApplication::processEvents();
    EXPECT_FALSE(edAlias()->isEnabled());
    addMasters({"CLIENTES"});
    select(lbMasterTables(), {"CLIENTES"});
    EXPECT_TRUE(edAlias()->isEnabled());
    EXPECT_EQ(lbFields()->item(0)->toolTip(), "CODIGO");

    // Both widths are noted before any value is shown, to be compared once a long date and time
    // stands in column 3, the minimum.
    const int minWidth = lvFilterFields()->columnWidth(3);
    const int maxWidth = lvFilterFields()->columnWidth(4);
    auto &master = *tpl().MasterTables.front();
    select(lbFields(), {"ALTA"});
    ASSERT_TRUE(window->runAction(action("acPasarCampoFiltro")));
    // Set directly in the model, so the list does not show it until the master is selected again.
    // The value reads day first, as 15/06/2023 14:10:00.
    master.Filter->FilterFields.front()->Min =
        Value::dateTime(encodeDateTime({2023, 6, 15, 14, 10, 0}));
    select(lbMasterTables(), {"CLIENTES"}); // refills the filter list
    QTreeWidgetItem *row = lvFilterFields()->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->toolTip(1), "ALTA");
    EXPECT_EQ(row->toolTip(3), "15/06/2023 14:10:00");
    EXPECT_EQ(lvFilterFields()->columnWidth(3), minWidth);
    EXPECT_EQ(lvFilterFields()->columnWidth(4), maxWidth);

    // Without a selected master there is nothing to keep an alias, so the box is emptied as well
    // as disabled.
    lbMasterTables()->clearSelection();
    EXPECT_FALSE(edAlias()->isEnabled());
    EXPECT_EQ(edAlias()->text(), "");

    // Gives the save a file in the test database's own folder, so that `acSave` has a path to
    // write to.
    tpl().FileName = database.dir().file("t.vmt").string();
    edName()->setText(QString(80, 'N'));
    ASSERT_TRUE(window->runAction(action("acSave")));
    // Eighty wide letters do not fit the label: its text is cut to end in the single ellipsis
    // character and must fit the label's width in its own font, while the tooltip keeps all 80.
    EXPECT_TRUE(statusName()->text().endsWith(QChar(0x2026))) << statusName()->text().toStdString();
    EXPECT_LE(statusName()->fontMetrics().horizontalAdvance(statusName()->text()),
              statusName()->width());
    EXPECT_EQ(statusName()->toolTip(), QString(80, 'N'));
}

TEST_F(BuilderTest, ActionsCarryTheirNames)
{
    // A missing name does not stop the loop, so one run reports all the names that cannot be
    // found.
    for (const char *name :
         {"acNewTemplate", "acSave", "acSaveAs", "acLoad", "acExit", "acPasarTablaMaestra",
          "acQuitarTablaMaestra", "acPasarTablaEsclava", "acQuitarTablaEsclava",
          "acPasarCampoFiltro", "acQuitarCampoFiltro", "acEditFilterField", "acAcercaDe"})
        EXPECT_NE(window->findChild<QAction *>(QString::fromLatin1(name)), nullptr) << name;
}

// Ctrl+Up and Ctrl+Down move the selected master a row at a time, and it
// stays selected; a drag hovering over the list draws where the row lands.
TEST_F(BuilderTest, MastersMoveByKeysAndDragsShowWhereTheyLand)
{
    addMasters({"B", "CLIENTES", "LINEAS", "T1"});
    ASSERT_EQ(masterNames(), QStringList({"B", "CLIENTES", "LINEAS", "T1"}));
    window->show();
    select(lbMasterTables(), {"T1"});
    lbMasterTables()->setFocus();
    // T1 starts at row 3 and two presses take it to row 1. The second works only if the master is
    // still selected after the first.
    QTest::keyClick(lbMasterTables(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(lbMasterTables(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(masterNames(), QStringList({"B", "T1", "CLIENTES", "LINEAS"}));
    EXPECT_EQ(lbMasterTables()->selectedItems().value(0)->text(), "T1");
    EXPECT_EQ(lbMasterTable()->text(), "T1");
    QTest::keyClick(lbMasterTables(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(masterNames(), QStringList({"B", "CLIENTES", "T1", "LINEAS"}));
    EXPECT_TRUE(tpl().Modified);
    // At the ends nothing moves.
    select(lbMasterTables(), {"B"});
    QTest::keyClick(lbMasterTables(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(masterNames(), QStringList({"B", "CLIENTES", "T1", "LINEAS"}));

    // Dragging B over LINEAS: the line is drawn under LINEAS, where B lands.
    QApplication::processEvents();
    // Row 3 is LINEAS in the order reached above, and B is still the selected master that the drag
    // carries.
    const QRect target = lbMasterTables()->visualItemRect(lbMasterTables()->item(3));
    // The events are sent one by one here instead of through `dropOn`, because the drop line has
    // to be read between the move and the drop.
    std::unique_ptr<QMimeData> data(lbMasterTables()->dragMimeData());
    QDragEnterEvent enter(target.center(), Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(lbMasterTables()->viewport(), &enter);
    QDragMoveEvent move(target.center(), Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(lbMasterTables()->viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    // B comes from row 0 and so lands behind LINEAS, at index 3; the line therefore lies on the
    // row's bottom edge. The drop must then erase it.
    EXPECT_EQ(lbMasterTables()->shownDropLine().y1(), target.bottom());
    QDropEvent drop(QPointF(target.center()), Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(lbMasterTables()->viewport(), &drop);
    EXPECT_TRUE(lbMasterTables()->shownDropLine().isNull());
    EXPECT_EQ(masterNames(), QStringList({"CLIENTES", "T1", "LINEAS", "B"}));
}

// With the focus in an edit box, the window's shortcuts still run their
// commands instead of the box's own editing keys.
TEST_F(BuilderTest, ShortcutsWinOverTheEditBoxes)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Stands in for the real dialogs, which would otherwise block the test. Its file queue is left
    // empty, so the open dialog is cancelled and nothing is loaded.
    test::ScriptedPrompts prompts;
    for (QLineEdit *box : {edName(), edAuthor()}) {
        prompts.shown.clear();
        box->setText("texto");
        box->setFocus();
        // Ctrl+A is select-all in a plain line edit; here it must open the load dialog instead.
        // The exact list also shows that no question came before that dialog.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(prompts.shown, QStringList({"open: Abrir Plantilla de Exportación ..."}))
            << box->objectName().toStdString();
        EXPECT_FALSE(box->hasSelectedText()) << "Ctrl+A did not select the text";
    }
}

// A drag held near the bottom edge of a list longer than its view scrolls
// it, so a row can be taken past what is shown.
TEST_F(BuilderTest, ADragNearTheEdgeScrollsTheMasters)
{
    addMasters({"B", "CLIENTES", "LINEAS", "T1", "T2", "VENTAS"});
    window->show();
    QApplication::processEvents();
    BuilderList *list = lbMasterTables();
    // Leaves room for three rows plus the frame at top and bottom, so six masters cannot fit. With
    // rows of 20 and a frame of 1 the height is 62.
    list->resize(list->width(), list->sizeHintForRow(0) * 3 + 2 * list->frameWidth());
    QApplication::processEvents();
    // Without a scroll range the wait below could only run out, so this setup is asserted first.
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);

    const QPoint nearBottom(list->viewport()->width() / 2, list->viewport()->height() - 3);
    // The scrolling timer may look at the real pointer and not at the event's position, so the
    // pointer is put at the same spot.
    QCursor::setPos(list->viewport()->mapToGlobal(nearBottom));
    std::unique_ptr<QMimeData> data(list->dragMimeData());
    QDragEnterEvent enter(nearBottom, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(nearBottom, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    // The view scrolls on a timer while the pointer stays in its margin.
    QDeadlineTimer deadline(3000);
    // Stops as soon as the list has moved and gives up after 3 seconds, so a slow machine has time
    // and a quick one does not wait.
    while (list->verticalScrollBar()->value() == 0 && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    // Ends the drag while `data` still exists, so the view is not left in the middle of one.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(list->viewport(), &leave);
}

// The filter list's last column ends at the list's right edge.
TEST_F(BuilderTest, FilterListsLastColumnReachesTheRightEdge)
{
    window->show();
    QApplication::processEvents();
    QTreeWidget *list = lvFilterFields();
    const int last = list->columnCount() - 1;
    // The left edge of the last section plus its width is its right edge: a column starting at 300
    // and 120 wide needs a viewport of exactly 420. A gap or an overhang fails alike.
    EXPECT_EQ(list->header()->sectionViewportPosition(last) + list->header()->sectionSize(last),
              list->viewport()->width());
}
