#pragma once

#include "db/Value.h"

#include <QLineEdit>

#include <cstdint>
#include <optional>
#include <string>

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
//   DateMaskEdit      Type 9             date, "dd/mm/yyyy"
//   TimeMaskEdit      Type 10            time of day (on day zero), "hh:mm:ss"
//   DateTimeMaskEdit  Type 11            date and time, "dd/mm/yyyy - hh:mm"
//
// Dates and times are typed into masks rather than picked from spin
// sections: a picker silently reshapes what is typed ("/" moved the digits
// into the wrong section, 25:61 became 02:06:01), while a mask holds the
// text as typed, which reads exactly or is refused (EditorProblem). Times
// are whole seconds.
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

// A day count typed into an input mask. A value given by setValue comes
// back whole (seconds the mask does not show included) as long as the text
// is not edited.
class BoundMaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    // The value of the text; nullopt when it does not read.
    std::optional<double> reading() const;
    // Throws dravel::Error for a day count outside the years 1 to 9999.
    void setValue(double dayCount);
    // What a value must be, for messages: "una fecha v\xE1lida".
    virtual std::string kindName() const = 0;
    // The longest text the editor shows.
    virtual QString widestText() const = 0;

protected:
    BoundMaskEdit(const QString &mask, QWidget *parent);
    virtual std::optional<double> readText(const std::string &text) const = 0;
    virtual QString textOf(double dayCount) const = 0;

private:
    std::optional<double> m_given;
    QString m_givenText;
};

// A date typed into the mask "99/99/9999"; starts at today.
class DateMaskEdit : public BoundMaskEdit
{
    Q_OBJECT
public:
    explicit DateMaskEdit(QWidget *parent = nullptr);
    std::string kindName() const override;
    QString widestText() const override;

protected:
    std::optional<double> readText(const std::string &text) const override;
    QString textOf(double dayCount) const override;
};

// A time of day typed into the mask "99:99:99"; starts at the current time.
class TimeMaskEdit : public BoundMaskEdit
{
    Q_OBJECT
public:
    explicit TimeMaskEdit(QWidget *parent = nullptr);
    std::string kindName() const override;
    QString widestText() const override;

protected:
    std::optional<double> readText(const std::string &text) const override;
    QString textOf(double dayCount) const override;
};

// A date and time typed into the mask "99/99/9999 - 99:99"; starts at the
// current date and time.
class DateTimeMaskEdit : public BoundMaskEdit
{
    Q_OBJECT
public:
    explicit DateTimeMaskEdit(QWidget *parent = nullptr);
    // The date part with the time part as its time of day; a part that does
    // not read counts as zero, and when both are zero the result is the
    // current date and time (whole seconds). Never throws.
    double value() const;
    std::string kindName() const override;
    QString widestText() const override;

protected:
    // A blank part counts as zero; a part that is typed must read.
    std::optional<double> readText(const std::string &text) const override;
    QString textOf(double dayCount) const override;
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
// A text is read with readBound for the editor's kind, as every reader of
// bounds reads it.
void SetEditorValue(QWidget *editor, const Value &value);

// Why the editor's text is not a value of its kind, as a message; empty
// when it reads (and for editors whose text always reads).
QString EditorProblem(const QWidget *editor);

} // namespace dravel
