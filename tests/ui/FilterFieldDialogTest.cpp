#include "ui/FFilterField.h"

#include "db/CodePage.h"
#include "model/ExpFilter.h"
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

namespace {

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
    QApplication::setActiveWindow(&dialog);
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
    EXPECT_EQ(dialog.edFieldName->text(), "CODIGO");
    EXPECT_TRUE(dialog.edFieldName->isReadOnly());
    EXPECT_EQ(dialog.edFieldAlias->text(), "Código");
    EXPECT_TRUE(dialog.imgKey->isVisible());
    ASSERT_NE(qobject_cast<IntegerEdit *>(dialog.minEditor), nullptr);
    EXPECT_EQ(dialog.minEditor->pos(), QPoint(80, 110));
    EXPECT_EQ(dialog.maxEditor->pos(), QPoint(80, 140));
    EXPECT_EQ(GetEditorValue(dialog.maxEditor), Value::integer(9));
    EXPECT_EQ(QApplication::focusWidget(), dialog.edFieldAlias);
    EXPECT_EQ(dialog.edFieldAlias->palette().color(QPalette::Base), QColor(0xFF, 0xE9, 0x4A));

    auto plain = integerField(false);
    TFFilterField other(nullptr, *plain);
    other.show();
    EXPECT_FALSE(other.imgKey->isVisible());
}

TEST(FilterFieldDialog, TabGoesAliasMinimumMaximumThenTheButtons)
{
    auto field = integerField(false);
    TFFilterField dialog(nullptr, *field);
    open(dialog);
    const QList<QWidget *> order = {dialog.minEditor, dialog.maxEditor, dialog.btnAceptar,
                                    dialog.btnCancelar};
    for (QWidget *expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    // The focus colour follows: the minimum editor is no longer coloured.
    EXPECT_NE(dialog.minEditor->palette().color(QPalette::Base), QColor(0xFF, 0xE9, 0x4A));
}

TEST(FilterFieldDialog, AcceptCopiesTheWorkingCopyBack)
{
    auto field = integerField(false);
    TFFilterField dialog(nullptr, *field);
    open(dialog);
    dialog.edFieldAlias->setText("Cliente");
    SetEditorValue(dialog.minEditor, Value::integer(1));
    EXPECT_EQ(field->Alias, "Código"_w) << "edits go to the working copy";
    // Enter in the alias box accepts.
    QTest::keyClick(dialog.edFieldAlias, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(field->Alias, "Cliente");
    EXPECT_EQ(field->Min, Value::integer(1));
    EXPECT_EQ(field->Max, Value::integer(9));
}

TEST(FilterFieldDialog, CancelEscapeAndTheCloseBoxLeaveTheFieldAlone)
{
    const std::vector<std::pair<const char *, std::function<void(TFFilterField &)>>> closers = {
        {"Cancelar", [](TFFilterField &d) { d.btnCancelar->click(); }},
        {"Escape", [](TFFilterField &d) { QTest::keyClick(d.edFieldAlias, Qt::Key_Escape); }},
        {"close box", [](TFFilterField &d) { d.close(); }},
    };
    for (const auto &[name, close] : closers) {
        auto field = integerField(false);
        TFFilterField dialog(nullptr, *field);
        open(dialog);
        dialog.edFieldAlias->setText("otro");
        SetEditorValue(dialog.minEditor, Value::integer(7));
        close(dialog);
        EXPECT_EQ(dialog.result(), 2) << name;
        EXPECT_FALSE(dialog.isVisible()) << name;
        EXPECT_EQ(field->Alias, "Código"_w) << name;
        EXPECT_EQ(field->Min, Value::integer(5)) << name;
    }
}

TEST(FilterFieldDialog, AcceptingAnUnsetBoundStoresTheEditorsInitialValue)
{
    auto field = integerField(false);
    field->Min = Value();
    // An unset bound read back from a template file is empty text.
    field->Max = Value::text("");
    TFFilterField dialog(nullptr, *field);
    open(dialog);
    dialog.btnAceptar->click();
    EXPECT_EQ(field->Min, Value::integer(0));
    EXPECT_EQ(field->Max, Value::integer(0));
}

TEST(FilterFieldDialog, StopsWatchingTheFocusWhenClosed)
{
    auto field = integerField(false);
    auto dialog = std::make_unique<TFFilterField>(nullptr, *field);
    open(*dialog);
    const QColor focused(0xFF, 0xE9, 0x4A);
    ASSERT_EQ(dialog->edFieldAlias->palette().color(QPalette::Base), focused);
    dialog->btnCancelar->click();
    // A handler still listening would repaint the alias box now that the
    // focus is elsewhere.
    QLineEdit elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(dialog->edFieldAlias->palette().color(QPalette::Base), focused);
}
