#pragma once

#include "db/Value.h"

#include <QLineEdit>

#include <cstdint>

class QWidget;

namespace dravel {

class TFilterField;

// The value editors of filter bounds. They are free functions rather than
// members of TFilterField because the model stays free of Qt; they use
// nothing of the filter field but its field's Type.
//
// The kind of an editor is its class, so that GetEditorValue and
// SetEditorValue need only the widget:
//   IntegerEdit       Type 2, 3, 4, 25   integer
//   QCheckBox         Type 5             Boolean
//   DecimalEdit       Type 6             double, two decimals
//   QDateEdit         Type 9             date (time cleared)
//   QTimeEdit         Type 10            time of day (on day zero)
//   DateTimeMaskEdit  Type 11            date and time, "dd/mm/yyyy - hh:mm"
//   QPlainTextEdit    Type 16, 18        text
//   QLineEdit         every other Type   text

// A right-justified edit of a 64-bit integer; its empty text is 0.
class IntegerEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit IntegerEdit(QWidget *parent = nullptr);
    int64_t value() const;
    void setValue(int64_t value);
};

// An edit of a number shown with two decimals and the regional decimal
// separator; its empty text is 0.
class DecimalEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DecimalEdit(QWidget *parent = nullptr);
    double value() const;
    // Throws dravel::Error for a value that is not a finite number.
    void setValue(double value);
};

// A date and time typed into the mask "99/99/9999 - 99:99".
class DateTimeMaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateTimeMaskEdit(QWidget *parent = nullptr);
    // The date part with the time part as its time of day; a part that does
    // not read counts as zero, and when both are zero the result is the
    // current date and time. Never throws.
    double value() const;
    // Throws dravel::Error for a day count outside the years 1 to 9999.
    void setValue(double dateTime);
};

// A new hidden editor for the field's Type, with `owner` as its parent (which
// owns it); the caller places, names and shows it.
QWidget *CreateEditor(const TFilterField &field, QWidget *owner);

// The editor's value in its kind; the integer 0 for no editor or a widget
// that is not an editor.
Value GetEditorValue(const QWidget *editor);

// Shows `value` in the editor, converted to the editor's kind. Throws
// dravel::Error when the value does not convert (an empty text in any editor
// but the text ones, a text that is not a number or date); the editor then
// keeps what it showed. No editor, or another widget: nothing happens.
void SetEditorValue(QWidget *editor, const Value &value);

} // namespace dravel
