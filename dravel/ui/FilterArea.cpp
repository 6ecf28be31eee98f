/*
 * Shows a master table's filter fields as rows of editors and carries the bounds between the model
 * and the screen. build creates the editors, fills them from the bounds and connects them to the
 * changed signal; store reads them back and can remove them. The two find the same widgets through
 * object names made of a prefix and the field's name, so no separate table of editors is kept. To
 * replace the rows, store has to run with removeEditors before build is called again. An event
 * filter on the editors and the contents handles the keys that move the focus and keeps the
 * caption strip as high as the contents.
 */
#include "FilterArea.h"

#include "EditColours.h"
#include "FilterEditors.h"
#include "FMainLook.h"
#include "model/ExpMasterTable.h"
#include "Win1252Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dravel {

using namespace mainlook;

namespace {

// Pixel layout shared by the title captions and the rows in build: the names strip covers 0 to 95,
// the minimum editors start at 100 and the maximum ones at 250.
constexpr int filterRowHeight = 30;
constexpr int minimumEditorLeft = 100;
constexpr int maximumEditorLeft = 250;
constexpr int fieldNamesWidth = 95;
constexpr int titleHeight = 22;

// build names the editors with these prefixes and editor() looks them up by them, so both sides
// must use the same ones.
const char *minimumPrefix = "ControlMin";
const char *maximumPrefix = "ControlMax";

// The editor kinds that take the focus colour.
bool isColouredEditor(QWidget *widget)
{
    if (auto edit = qobject_cast<QLineEdit *>(widget))
        return !edit->isReadOnly();
    if (auto memo = qobject_cast<QPlainTextEdit *>(widget))
        return !memo->isReadOnly();
    if (auto picker = qobject_cast<QDateTimeEdit *>(widget))
        return !picker->isReadOnly();
    return qobject_cast<QCheckBox *>(widget) != nullptr;
}

// Pickers and the date-time mask show their whole text whatever the
// style's font; one line's editors fit in a row.
void sizeEditor(QWidget *editor)
{
    // A memo keeps its own height; other editors are cut to 28 pixels so that they stay within
    // their 30-pixel row.
    if (!qobject_cast<QPlainTextEdit *>(editor))
        editor->resize(editor->width(), std::min(editor->sizeHint().height(), filterRowHeight - 2));
    if (qobject_cast<QDateTimeEdit *>(editor))
        editor->resize(std::max(editor->width(), editor->sizeHint().width()), editor->height());
    if (auto mask = qobject_cast<DateTimeMaskEdit *>(editor))
        editor->resize(std::max(editor->width(), mask->fontMetrics().horizontalAdvance(
                                                     QStringLiteral("00/00/0000 - 00:00")) +
                                                     12),
                       editor->height());
}

} // namespace

FilterArea::FilterArea(QWidget *parent) : QWidget(parent)
{
    auto column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);

    pnFilterTitle = band("pnFilterTitle", this);
    pnFilterTitle->setFixedHeight(titleHeight);
    GPanel2 = new QFrame(pnFilterTitle);
    GPanel2->setObjectName("GPanel2");
    GPanel2->setGeometry(0, 0, fieldNamesWidth, titleHeight);
    auto fieldsCaption = whiteLabel(QStringLiteral("Campos:"), GPanel2, true);
    fieldsCaption->setGeometry(5, 0, fieldNamesWidth - 5, titleHeight);
    auto minimumCaption = whiteLabel(QStringLiteral("Mínimo"), pnFilterTitle, true);
    minimumCaption->setGeometry(minimumEditorLeft, 0, 100, titleHeight);
    auto maximumCaption = whiteLabel(QStringLiteral("Máximo"), pnFilterTitle, true);
    maximumCaption->setGeometry(maximumEditorLeft, 0, 100, titleHeight);
    column->addWidget(pnFilterTitle);

    sbFiltro = new QScrollArea(this);
    sbFiltro->setObjectName("sbFiltro");
    // The contents widget grows with the viewport, and the minimum height set in build is what
    // makes the box scroll when the rows need more.
    sbFiltro->setWidgetResizable(true);
    sbFiltro->setFrameShape(QFrame::StyledPanel);
    auto rows = new QWidget;
    rows->setObjectName("sbFiltroContents");
    rows->setAutoFillBackground(true);
    readableWhenDisabled(rows);
    rows->installEventFilter(this);
    sbFiltro->setWidget(rows);
    // A child of the scrolled contents, so the captions move together with their editors.
    pnFieldNames = new QWidget(rows);
    pnFieldNames->setObjectName("pnFieldNames");
    pnFieldNames->setStyleSheet(gradientSheet("pnFieldNames"));
    pnFieldNames->setAttribute(Qt::WA_StyledBackground);
    pnFieldNames->setGeometry(0, 0, fieldNamesWidth, 0);
    column->addWidget(sbFiltro);
    column->addStretch(1);
}

QWidget *FilterArea::contents() const
{
    return sbFiltro->widget();
}

QWidget *FilterArea::editor(const std::string &fieldName, bool maximum) const
{
    const QString name = QString(maximum ? maximumPrefix : minimumPrefix) + toQString(fieldName);
    // Only direct children are searched, so the inner widgets of a compound editor cannot be
    // mistaken for an editor.
    return contents()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
}

bool FilterArea::holds(const QWidget *widget) const
{
    return contents()->isAncestorOf(widget);
}

void FilterArea::store(TExpMasterTable &master, bool removeEditors)
{
    for (const auto &field : master.Filter->FilterFields) {
        for (bool maximum : {false, true}) {
            QWidget *shown = editor(field->Field->Name, maximum);
            // A field without an editor on show keeps the bound it has.
            if (!shown)
                continue;
            (maximum ? field->Max : field->Min) = GetEditorValue(shown);
            // Clearing the name takes the editor out of reach of editor() at once. It stays a
            // child of the contents until the event loop frees it, and could otherwise be found in
            // place of a new editor with the same name.
            if (removeEditors) {
                // Freed later: it may be the widget whose focus change is
                // being handled right now.
                shown->setObjectName(QString());
                shown->hide();
                shown->deleteLater();
            }
        }
    }
    if (removeEditors) {
        // Captions never hold the focus: they can go at once.
        for (QWidget *label : pnFieldNames->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete label;
    }
}

std::optional<QString> FilterArea::build(TExpMasterTable &master)
{
    QWidget *area = contents();
    const int labelHeight = 2 * fontMetrics().height();
    std::optional<QString> failure;
    int r = 0;
    for (const auto &field : master.Filter->FilterFields) {
        ++r;
        const QString fieldName = toQString(field->Field->Name);
        for (bool maximum : {false, true}) {
            QWidget *editor = CreateEditor(*field, area);
            editor->setObjectName((maximum ? maximumPrefix : minimumPrefix) + fieldName);
            // r has already been raised, so the first field's editors are 30 pixels down and the
            // second field's 60.
            editor->move(maximum ? maximumEditorLeft : minimumEditorLeft, filterRowHeight * r);
            sizeEditor(editor);
            const Value &bound = maximum ? field->Max : field->Min;
            if (!bound.isEmpty()) {
                // The bound is set before the signals are connected below, so filling the editors
                // does not emit changed. A failure is noted and the remaining rows are still
                // built; just the first message is kept.
                try {
                    SetEditorValue(editor, bound);
                } catch (const std::exception &e) {
                    if (!failure)
                        failure = messageOf(e);
                }
            }

            auto label = whiteLabel(toQString(field->DisplayName()), pnFieldNames);
            label->setGeometry(5, editor->y() + 3, 65, labelHeight);
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            label->setWordWrap(true);
            label->setAttribute(Qt::WA_TranslucentBackground);
            label->show();

            // The integer, decimal and mask editors derive from QLineEdit, so the second branch
            // covers them too.
            if (auto box = qobject_cast<QCheckBox *>(editor))
                connect(box, &QCheckBox::clicked, this, &FilterArea::changed);
            else if (auto edit = qobject_cast<QLineEdit *>(editor))
                connect(edit, &QLineEdit::textChanged, this, &FilterArea::changed);
            else if (auto memo = qobject_cast<QPlainTextEdit *>(editor))
                connect(memo, &QPlainTextEdit::textChanged, this, &FilterArea::changed);
            else if (auto picker = qobject_cast<QDateTimeEdit *>(editor))
                connect(picker, &QDateTimeEdit::dateTimeChanged, this, &FilterArea::changed);
            editor->installEventFilter(this);
            // In a compound editor such as a memo, events can arrive at an inner widget, so the
            // parts are watched as well.
            for (QWidget *part : editor->findChildren<QWidget *>())
                part->installEventFilter(this);
            editor->show();
        }
    }
    // Leaves space below the last row: two fields give 30 * 3 + 4 = 94 pixels.
    area->setMinimumHeight(filterRowHeight * (r + 1) + 4);
    // Takes the larger height because the area may not have been resized to its new minimum yet;
    // eventFilter follows later resizes.
    pnFieldNames->setGeometry(0, 0, fieldNamesWidth,
                              std::max(area->height(), area->minimumHeight()));
    pnFieldNames->lower();
    return failure;
}

void FilterArea::showFocus(const QWidget *focused)
{
    for (QWidget *control : contents()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!isColouredEditor(control))
            continue;
        // The focus may sit on a part inside the editor, which still counts as the editor having
        // it.
        const bool hasFocus = control == focused || control->isAncestorOf(focused);
        setBase(control,
                hasFocus ? editFocusColour : QApplication::palette().color(QPalette::Base));
    }
}

void FilterArea::setMode(const QColor &background, bool enabled)
{
    QPalette palette = contents()->palette();
    // An unchanged colour skips setPalette, which would pass a palette change on to the child
    // widgets.
    if (palette.color(QPalette::Window) != background) {
        palette.setColor(QPalette::Window, background);
        contents()->setPalette(palette);
    }
    sbFiltro->setEnabled(enabled);
}

void FilterArea::fitBeside(int listHeight)
{
    // The 1 is the column's spacing: a list 200 pixels high leaves 200 - 22 - 1 = 177 for the box.
    // A list lower than the captions gives 0, not a negative height.
    sbFiltro->setFixedHeight(std::max(0, listHeight - pnFilterTitle->height() - 1));
}

bool FilterArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == contents() && event->type() == QEvent::Resize) {
        pnFieldNames->resize(fieldNamesWidth, contents()->height());
    } else if (event->type() == QEvent::KeyPress) {
        auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            auto widget = qobject_cast<QWidget *>(watched);
            if (widget && holds(widget)) {
                // Handed up to the window, which moves along its tab order.
                focusNextPrevChild(key != Qt::Key_Escape);
                // The key stops here, so Enter adds no line to a memo and Escape does not travel
                // on to the parent widgets.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dravel
