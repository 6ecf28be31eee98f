/*
 * Opens the dialog that edits one filter field and drives it with keys, clicks and direct changes
 * to its editors. The dialog works on a copy: the field handed to it changes when the dialog is
 * accepted, with result 1, and stays as it was after the ways of cancelling tested here, with
 * result 2. Helpers build fields of a given type, wait for the window to be active, since focus
 * depends on it, and type as a person does. Error boxes are caught by ScriptedPrompts, so a
 * refusal can be read while the dialog remains open.
 */
#include "NamedWidgets.h"
#include "ui/FFilterField.h"

#include "db/CodePage.h"
#include "model/ExpFilter.h"
#include "model/ValueText.h"
#include "ScriptedPrompts.h"
#include "ui/FilterEditors.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace dravel;
using dravel::test::named;

namespace {

// A field of type 3 with the range 5 to 9; the key flag decides whether the dialog shows its key
// image.
std::unique_ptr<TFilterField> integerField(bool key)
{
    auto field = std::make_unique<TFilterField>();
    field->Field->Name = "CODIGO";
    field->Field->Type = 3;
    field->Field->PrimaryKey = key;
    field->Alias = "Código"_w;
    field->Min = Value::integer(5);
    field->Max = Value::integer(9);
    return field;
}

// Shows the dialog as the builder does and waits until it is active.
void open(TFFilterField &dialog)
{
    dialog.show();
    dialog.activateWindow();
    // Without an active window QApplication::focusWidget() is no guide to the focus. A failed
    // ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

} // namespace

TEST(FilterFieldDialog, ShowsTheFieldInEditorsOfItsType)
{
    auto field = integerField(true);
    TFFilterField dialog(nullptr, *field);
    open(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Campo de Filtro");
    EXPECT_EQ(dialog.size(), QSize(292, 203));
    EXPECT_EQ(named<QLineEdit>(dialog, "edFieldName")->text(), "CODIGO");
    EXPECT_TRUE(named<QLineEdit>(dialog, "edFieldName")->isReadOnly());
    EXPECT_EQ(named<QLineEdit>(dialog, "edFieldAlias")->text(), "Código");
    EXPECT_TRUE(named<QLabel>(dialog, "imgKey")->isVisible());
    // Type 3 must have given integer editors; the dialog names them minEditor and maxEditor
    // whatever their class.
    ASSERT_NE(qobject_cast<IntegerEdit *>(named<QWidget>(dialog, "minEditor")), nullptr);
    EXPECT_EQ(named<QWidget>(dialog, "minEditor")->pos(), QPoint(80, 110));
    EXPECT_EQ(named<QWidget>(dialog, "maxEditor")->pos(), QPoint(80, 140));
    EXPECT_EQ(GetEditorValue(named<QWidget>(dialog, "maxEditor")), Value::integer(9));
    EXPECT_EQ(QApplication::focusWidget(), named<QLineEdit>(dialog, "edFieldAlias"));
    // The focused editor is told by this base colour, so the alias box has it from the start.
    EXPECT_EQ(named<QLineEdit>(dialog, "edFieldAlias")->palette().color(QPalette::Base),
              QColor(0xFF, 0xE9, 0x4A));

    auto plain = integerField(false);
    TFFilterField other(nullptr, *plain);
    // Shown without waiting for activation: visibility alone is checked here, and a child is
    // visible only if its window is.
    other.show();
    EXPECT_FALSE(named<QLabel>(other, "imgKey")->isVisible());
}

// Starts from the alias box, which has the focus on opening, and presses Tab four times.
TEST(FilterFieldDialog, TabGoesAliasMinimumMaximumThenTheButtons)
{
    auto field = integerField(false);
    TFFilterField dialog(nullptr, *field);
    open(dialog);
    const QList<QWidget *> order = {
        named<QWidget>(dialog, "minEditor"), named<QWidget>(dialog, "maxEditor"),
        named<QPushButton>(dialog, "btnAceptar"), named<QPushButton>(dialog, "btnCancelar")};
    for (QWidget *expected : order) {
        // The key goes to whichever widget has the focus now, so a wrong step also shows in the
        // steps that follow.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    // The focus colour follows: the minimum editor is no longer coloured.
    EXPECT_NE(named<QWidget>(dialog, "minEditor")->palette().color(QPalette::Base),
              QColor(0xFF, 0xE9, 0x4A));
}

TEST(FilterFieldDialog, AcceptCopiesTheWorkingCopyBack)
{
    auto field = integerField(false);
    TFFilterField dialog(nullptr, *field);
    open(dialog);
    named<QLineEdit>(dialog, "edFieldAlias")->setText("Cliente");
    SetEditorValue(named<QWidget>(dialog, "minEditor"), Value::integer(1));
    EXPECT_EQ(field->Alias, "Código"_w) << "edits go to the working copy";
    // Enter in the alias box accepts.
    QTest::keyClick(named<QLineEdit>(dialog, "edFieldAlias"), Qt::Key_Return);
    // Accepting ends with 1; the cancelling routes below end with 2.
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(field->Alias, "Cliente");
    EXPECT_EQ(field->Min, Value::integer(1));
    // Nobody touched the maximum, yet it too passes through its editor and must return as 9.
    EXPECT_EQ(field->Max, Value::integer(9));
}

TEST(FilterFieldDialog, CancelEscapeAndTheCloseBoxLeaveTheFieldAlone)
{
    // Each route gets a dialog and a field of its own, since a closed dialog cannot show what the
    // next route does.
    const std::vector<std::pair<const char *, std::function<void(TFFilterField &)>>> closers = {
        {"Cancelar", [](TFFilterField &d) { named<QPushButton>(d, "btnCancelar")->click(); }},
        {"Escape",
         [](TFFilterField &d) {
             QTest::keyClick(named<QLineEdit>(d, "edFieldAlias"), Qt::Key_Escape);
         }},
        {"close box", [](TFFilterField &d) { d.close(); }},
    };
    for (const auto &[name, close] : closers) {
        auto field = integerField(false);
        TFFilterField dialog(nullptr, *field);
        open(dialog);
        // Alias and minimum are both changed first, so a copy made on cancelling would show in
        // either.
        named<QLineEdit>(dialog, "edFieldAlias")->setText("otro");
        SetEditorValue(named<QWidget>(dialog, "minEditor"), Value::integer(7));
        close(dialog);
        EXPECT_EQ(dialog.result(), 2) << name;
        EXPECT_FALSE(dialog.isVisible()) << name;
        EXPECT_EQ(field->Alias, "Código"_w) << name;
        EXPECT_EQ(field->Min, Value::integer(5)) << name;
    }
}

// An integer editor throws on empty text, so the dialog has to leave the editor at its initial 0
// for such a bound. Accepting then stores 0 in both bounds: an unset range becomes 0 to 0.
TEST(FilterFieldDialog, AcceptingAnUnsetBoundStoresTheEditorsInitialValue)
{
    auto field = integerField(false);
    field->Min = Value();
    // An unset bound read back from a template file is empty text.
    field->Max = Value::text("");
    TFFilterField dialog(nullptr, *field);
    open(dialog);
    named<QPushButton>(dialog, "btnAceptar")->click();
    EXPECT_EQ(field->Min, Value::integer(0));
    EXPECT_EQ(field->Max, Value::integer(0));
}

TEST(FilterFieldDialog, StopsWatchingTheFocusWhenClosed)
{
    auto field = integerField(false);
    // Held by pointer and only closed, not destroyed: a hidden dialog that lives on is the case at
    // stake.
    auto dialog = std::make_unique<TFFilterField>(nullptr, *field);
    open(*dialog);
    const QColor focused(0xFF, 0xE9, 0x4A);
    ASSERT_EQ(named<QLineEdit>(*dialog, "edFieldAlias")->palette().color(QPalette::Base), focused);
    named<QPushButton>(*dialog, "btnCancelar")->click();
    // A handler still listening would repaint the alias box now that the
    // focus is elsewhere.
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    // Focus changes arrive as events, so they must be delivered before the colour is read.
    QApplication::processEvents();
    // Still coloured though the focus has left: the colour froze when the dialog stopped
    // listening.
    EXPECT_EQ(named<QLineEdit>(*dialog, "edFieldAlias")->palette().color(QPalette::Base), focused);
}

namespace {

// The bounds stay unset, so a test can tell from an empty minimum that nothing was stored.
std::unique_ptr<TFilterField> fieldOfType(uint8_t type)
{
    auto field = std::make_unique<TFilterField>();
    field->Field->Name = "F";
    field->Field->Type = type;
    return field;
}

// Types into an editor as a person does: tab in (selecting its text), then
// the keys.
void typeInto(QWidget *editor, const char *keys)
{
    editor->setFocus();
    // Selecting matters for the masks, which start with a value that the keys must replace.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        edit->selectAll();
    QTest::keyClicks(editor, keys);
}

} // namespace

// Bounds typed into the date, time and date-time editors are stored as
// typed, in whole seconds; what does not read, and a minimum above the
// maximum, are refused with a message and the dialog stays open.
TEST(FilterFieldDialog, StoresTypedBoundsAndRefusesWhatDoesNotRead)
{
    struct Case
    {
        uint8_t type;
        const char *min;
        const char *max;
        const char *message; // empty: accepted
        const char *minText; // the bounds as the template file writes them
        const char *maxText;
    };
    // Values are compared in the order of their kind: 9 is above 5 as a number and b above a as
    // text, while 10:00:01 exceeds 10:00:00 by a second. Equal bounds are not among the cases.
    const Case cases[] = {
        {9, "15/06/2023", "01/01/2024", "", "15/06/2023", "01/01/2024"},
        {10, "09:30:21", "10:00:00", "", "09:30:21", "10:00:00"},
        {11, "15/06/2023 - 14:10", "16/06/2023 - 08:00", "", "15/06/2023 14:10:00",
         "16/06/2023 08:00:00"},
        {3, "5", "9", "", "5", "9"},
        {9, "31/02/2023", "01/01/2024", "error: '31/02/2023' no es una fecha válida", "", ""},
        {10, "09:30:21", "25:61:00", "error: '25:61:00' no es una hora válida", "", ""},
        {11, "31/02/2023 - 25:99", "16/06/2023 - 08:00",
         "error: '31/02/2023 - 25:99' no es una fecha y hora válida", "", ""},
        {9, "02/01/2024", "01/01/2024",
         "error: El mínimo (02/01/2024) está por encima del máximo (01/01/2024)", "", ""},
        {10, "10:00:01", "10:00:00",
         "error: El mínimo (10:00:01) está por encima del máximo (10:00:00)", "", ""},
        {3, "9", "5", "error: El mínimo (9) está por encima del máximo (5)", "", ""},
        {1, "b", "a", "error: El mínimo (b) está por encima del máximo (a)", "", ""},
    };
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.type) + " " + c.min + ".." + c.max;
        auto field = fieldOfType(c.type);
        // Declared before the dialog, so it outlives it and can catch a box shown at any moment of
        // the dialog's life.
        test::ScriptedPrompts prompts;
        TFFilterField dialog(nullptr, *field);
        open(dialog);
        typeInto(named<QWidget>(dialog, "minEditor"), c.min);
        typeInto(named<QWidget>(dialog, "maxEditor"), c.max);
        named<QPushButton>(dialog, "btnAceptar")->click();
        if (*c.message) {
            // The whole list is compared: one click on accept leads to one message, not one per
            // bound.
            EXPECT_EQ(prompts.shown, QStringList({QString::fromUtf8(c.message)})) << what;
            EXPECT_TRUE(dialog.isVisible()) << what;
            EXPECT_TRUE(field->Min.isEmpty()) << what << ": nothing stored";
            // The refused dialog is still open, so it is cancelled before the next case.
            named<QPushButton>(dialog, "btnCancelar")->click();
            continue;
        }
        EXPECT_TRUE(prompts.shown.isEmpty()) << what << prompts.shown.join("\n").toStdString();
        EXPECT_EQ(dialog.result(), 1) << what;
        // The date-time mask shows no seconds but the stored text has them: 14:10 becomes
        // 14:10:00.
        EXPECT_EQ(valueToText(field->Min), c.minText) << what;
        EXPECT_EQ(valueToText(field->Max), c.maxText) << what;
    }
}
