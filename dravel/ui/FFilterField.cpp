/*
 * Builds a modal dialog at fixed coordinates and edits a private copy of one filter field. The
 * constructor fills the widgets from that copy, with two editors made by CreateEditor() for the
 * bounds. The buttons, Escape and the close box end in done(), where result 1 must first pass
 * boundsRead(). After that the widgets are read into the copy, and the copy is assigned to the
 * caller's field in one step. Meanwhile an application-wide focus connection repaints the edits'
 * backgrounds, and it has to be cut before the dialog goes away.
 */
#include "FFilterField.h"

#include "BuilderImages.h"
#include "EditColours.h"
#include "FilterEditors.h"
#include "model/ExpFilter.h"
#include "model/ValueText.h"
#include "Prompts.h"
#include "TitleBand.h"
#include "Win1252Text.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace dravel {

namespace {

constexpr int clientWidth = 292;
constexpr int clientHeight = 203;
constexpr int editorLeft = 80;

QLabel *fieldLabel(const QString &text, int top, QWidget *panel)
{
    auto *label = new QLabel(text, panel);
    label->setGeometry(10, top, editorLeft - 14, 22);
    return label;
}

// The kinds whose background follows the focus. The decimal editor is left
// out on purpose: it keeps its own colour.
bool followsFocus(QWidget *widget)
{
    // Comes first so that the tests on Qt base classes below cannot claim a DecimalEdit.
    if (qobject_cast<DecimalEdit *>(widget))
        return false;
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return !edit->isReadOnly();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
        return !memo->isReadOnly();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    // A check box has no read-only state, so being one is enough.
    return qobject_cast<QCheckBox *>(widget) != nullptr;
}

// A template file keeps an unset bound as empty text ("Min="): after a
// save and an open it is still unset, and the editor shows its own initial
// value rather than refusing an empty number or date.
bool isSet(const Value &bound)
{
    // Two forms count as unset: a Value that is empty, and a text Value of length zero, which is
    // what "Min=" gives. A text such as "0" is set.
    return !bound.isEmpty() && !(bound.kind() == Value::Kind::Text && bound.textValue().empty());
}

} // namespace

TFFilterField::TFFilterField(QWidget *owner, TFilterField &field)
    : QDialog(owner), m_edited(field), m_copy(std::make_unique<TFilterField>())
{
    // The copy must be filled before the widgets are made, because they take their first contents
    // from m_copy and not from the caller's field.
    m_copy->AssignFrom(field);
    setWindowTitle(QStringLiteral("Campo de Filtro"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(clientWidth, clientHeight);

    m_panel = new QWidget(this);
    m_panel->setGeometry(0, 0, clientWidth, clientHeight);

    auto *band = new TitleBand(QStringLiteral("Datos de Campo de Filtro"), QColor(0x9F, 0x00, 0x00),
                               QColor(0xFF, 0x48, 0x48), m_panel);
    band->setPicture(builderPixmap(BuilderImage::Filter));
    band->setGeometry(0, 0, clientWidth, 36);

    fieldLabel(QStringLiteral("Campo:"), 48, m_panel);
    edFieldName = new QLineEdit(toQString(m_copy->Field->Name), m_panel);
    edFieldName->setObjectName("edFieldName");
    edFieldName->setReadOnly(true);
    // Keeps the name out of the tab order and away from clicks, so the first stop is the alias.
    edFieldName->setFocusPolicy(Qt::NoFocus);
    setBase(edFieldName, readOnlyColour);
    edFieldName->setGeometry(editorLeft, 48, 180, 22);

    imgKey = new QLabel(m_panel);
    imgKey->setObjectName("imgKey");
    imgKey->setPixmap(builderPixmap(BuilderImage::Key));
    imgKey->setGeometry(editorLeft + 186, 51, 16, 16);
    imgKey->setVisible(m_copy->Field->PrimaryKey);

    fieldLabel(QStringLiteral("Alias:"), 78, m_panel);
    edFieldAlias = new QLineEdit(toQString(m_copy->Alias), m_panel);
    edFieldAlias->setObjectName("edFieldAlias");
    edFieldAlias->setGeometry(editorLeft, 78, 200, 22);

    fieldLabel(QStringLiteral("Mínimo:"), 110, m_panel);
    minEditor = CreateEditor(*m_copy, m_panel);
    minEditor->setObjectName("minEditor");
    minEditor->move(editorLeft, 110);
    // Skipped for an unset bound: SetEditorValue() would be handed an empty text to read. The
    // editor then keeps the value CreateEditor() gave it.
    if (isSet(m_copy->Min))
        SetEditorValue(minEditor, m_copy->Min);
    minEditor->show();

    fieldLabel(QStringLiteral("Máximo:"), 140, m_panel);
    maxEditor = CreateEditor(*m_copy, m_panel);
    maxEditor->setObjectName("maxEditor");
    maxEditor->move(editorLeft, 140);
    if (isSet(m_copy->Max))
        SetEditorValue(maxEditor, m_copy->Max);
    maxEditor->show();

    btnAceptar = new QPushButton(QStringLiteral("&Aceptar"), m_panel);
    btnAceptar->setObjectName("btnAceptar");
    btnAceptar->setDefault(true);
    btnAceptar->setGeometry(110, 172, 85, 25);
    // Asks to accept; done() may refuse and leave the dialog open.
    connect(btnAceptar, &QPushButton::clicked, this, [this] { done(1); });

    btnCancelar = new QPushButton(QStringLiteral("&Cancelar"), m_panel);
    btnCancelar->setObjectName("btnCancelar");
    btnCancelar->setGeometry(200, 172, 85, 25);
    connect(btnCancelar, &QPushButton::clicked, this, [this] { done(2); });

    setTabOrder(edFieldAlias, minEditor);
    setTabOrder(minEditor, maxEditor);
    setTabOrder(maxEditor, btnAceptar);
    setTabOrder(btnAceptar, btnCancelar);
    edFieldAlias->setFocus();

    // The signal comes for focus changes anywhere in the program, so the handle is kept to cut the
    // connection at a chosen moment instead of leaving that to QObject's destructor.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { paintFocus(); });
}

TFFilterField::~TFFilterField()
{
    // Needed when the dialog is destroyed without passing through done(). The base destructors
    // delete the child widgets, which can move the focus, and paintFocus() would then run on an
    // object whose own part is already gone. Cutting a connection twice does no harm.
    disconnect(m_focusWatch);
}

void TFFilterField::reject()
{
    // Escape and the close box count as "Cancelar".
    done(2);
}

bool TFFilterField::boundsRead()
{
    // Unreadable text is looked for in both editors before a value is taken from either. The first
    // problem ends the check, the minimum before the maximum, and the focus goes to the editor
    // that caused it.
    for (QWidget *editor : {minEditor, maxEditor}) {
        const QString problem = EditorProblem(editor);
        if (!problem.isEmpty()) {
            prompts().error(this, problem);
            editor->setFocus();
            return false;
        }
    }
    const Value min = GetEditorValue(minEditor);
    const Value max = GetEditorValue(maxEditor);
    // Compared as the field's type, not as text: for a number, 9 to 10 is in order although "9"
    // sorts after "10".
    if (boundsReversed(min, max, m_copy->Field->Type)) {
        prompts().error(this, QStringLiteral("El mínimo (%1) está por encima del máximo (%2)")
                                  .arg(toQString(valueToText(min)), toQString(valueToText(max))));
        minEditor->setFocus();
        return false;
    }
    return true;
}

void TFFilterField::done(int result)
{
    if (result == 1) {
        // What does not read is not stored as something else: the person
        // is told and the dialog stays open.
        if (!boundsRead())
            return;
        // Nothing has touched m_edited up to here, so a refused or cancelled dialog leaves the
        // caller's field as it was.
        m_copy->Alias = fromQString(edFieldAlias->text());
        m_copy->Min = GetEditorValue(minEditor);
        m_copy->Max = GetEditorValue(maxEditor);
        m_edited.AssignFrom(*m_copy);
    }
    // Cut before the base class hides the dialog, since hiding moves the focus and would start
    // another repaint.
    disconnect(m_focusWatch);
    QDialog::done(result);
}

void TFFilterField::paintFocus()
{
    // Taken from the application's palette, because a widget's own palette may already hold the
    // focus colour.
    const QColor normal = QApplication::palette().color(QPalette::Base);
    // Visits the panel's direct children only, on each focus change. The read-only name is passed
    // over by followsFocus() and stays grey.
    for (QObject *child : m_panel->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && followsFocus(widget))
            setBase(widget, widget->hasFocus() ? editFocusColour : normal);
    }
}

} // namespace dravel
