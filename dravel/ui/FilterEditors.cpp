#include "FilterEditors.h"

#include "db/CodePage.h"
#include "db/DateTime.h"
#include "db/Error.h"
#include "model/ExpFilter.h"
#include "model/RegionalSettings.h"
#include "model/ValueText.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace dravel {

namespace {

QString toQString(const std::string &win1252)
{
    return QString::fromStdString(win1252ToUtf8(win1252));
}

std::string fromQString(const QString &text)
{
    return utf8ToWin1252(text.toStdString());
}

// Accepts what can still become a number of the edit's kind, so the text
// of a validated edit always reads, or is a start ("", "-") worth 0.
class NumberValidator : public QValidator
{
public:
    NumberValidator(bool decimals, QObject *parent)
        : QValidator(parent),
          m_pattern(decimals ? QString("^-?\\d*(%1\\d{0,2})?$")
                                   .arg(QRegularExpression::escape(
                                       QString(QChar(regionalSettings().decimalSeparator))))
                             : QString("^-?\\d*$")),
          m_decimals(decimals)
    {
    }

    State validate(QString &input, int &) const override
    {
        if (!m_pattern.match(input).hasMatch())
            return Invalid;
        std::string text = input.toStdString();
        bool reads = m_decimals ? parseDouble(text).has_value() : parseInteger(text).has_value();
        if (reads)
            return Acceptable;
        // Digits that no longer fit the number's type cannot be finished.
        return text.find_first_of("0123456789") == std::string::npos ? Intermediate : Invalid;
    }

private:
    QRegularExpression m_pattern;
    bool m_decimals;
};

// The earliest date Qt's pickers take.
const QDate earliestPickerDate(100, 1, 1);

constexpr int datePickerWidth = 85;
constexpr int timePickerWidth = 70;
constexpr int maskEditWidth = 105;
constexpr int checkBoxWidth = 14;

void setWidth(QWidget *widget, int width)
{
    widget->resize(width, widget->sizeHint().height());
}

double encode(int year, unsigned month, unsigned day, const QTime &time)
{
    return encodeDateTime(DateTimeParts{
        year, month, day, static_cast<unsigned>(time.hour()), static_cast<unsigned>(time.minute()),
        static_cast<unsigned>(time.second()), static_cast<unsigned>(time.msec())});
}

double dayCount(const QDate &date, const QTime &time = QTime(0, 0))
{
    if (!date.isValid())
        return 0;
    return encode(date.year(), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), time.isValid() ? time : QTime(0, 0));
}

double timeOfDay(const QTime &time)
{
    return encode(1899, 12, 30, time.isValid() ? time : QTime(0, 0));
}

QDate qDate(const DateTimeParts &p)
{
    return QDate(p.year, static_cast<int>(p.month), static_cast<int>(p.day));
}

QTime qTime(const DateTimeParts &p)
{
    return QTime(static_cast<int>(p.hour), static_cast<int>(p.minute), static_cast<int>(p.second),
                 static_cast<int>(p.millisecond));
}

} // namespace

IntegerEdit::IntegerEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new NumberValidator(false, this));
    setValue(0);
}

int64_t IntegerEdit::value() const
{
    return parseInteger(text().toStdString()).value_or(0);
}

void IntegerEdit::setValue(int64_t value)
{
    setText(QString::number(value));
}

DecimalEdit::DecimalEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new NumberValidator(true, this));
    setValue(0);
}

double DecimalEdit::value() const
{
    return parseDouble(text().toStdString()).value_or(0);
}

void DecimalEdit::setValue(double value)
{
    if (!std::isfinite(value))
        throw Error("'" + formatDouble(value) + "' no es un valor num\xE9rico v\xE1lido");
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value,
                                std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), '.', regionalSettings().decimalSeparator);
    setText(QString::fromStdString(text));
}

DateTimeMaskEdit::DateTimeMaskEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMask("99/99/9999 - 99:99");
    setValue(currentDateTime());
}

double DateTimeMaskEdit::value() const
{
    // text() keeps the mask's literals and drops unfilled positions.
    std::string shown = text().toStdString();
    size_t dash = shown.find('-');
    std::string_view whole(shown);
    std::string_view datePart = whole.substr(0, dash);
    std::string_view timePart =
        dash == std::string::npos ? std::string_view() : whole.substr(dash + 1);
    DateTimeParts parts = parseDate(datePart).value_or(DateTimeParts{});
    if (std::optional<DateTimeParts> time = parseTime(timePart)) {
        parts.hour = time->hour;
        parts.minute = time->minute;
        parts.second = time->second;
    }
    double value = encodeDateTime(parts);
    return value == 0 ? currentDateTime() : value;
}

void DateTimeMaskEdit::setValue(double dateTime)
{
    if (!isValidDateTime(dateTime))
        throw Error("'" + formatDouble(dateTime) + "' no es una fecha y hora v\xE1lida");
    DateTimeParts p = decodeDateTime(dateTime);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04d - %02u:%02u", p.day, p.month, p.year,
                  p.hour, p.minute);
    setText(QString::fromLatin1(buffer));
}

QWidget *CreateEditor(const TFilterField &field, QWidget *owner)
{
    QWidget *editor = nullptr;
    switch (field.Field->Type) {
    case 2:
    case 3:
    case 4:
    case 25:
        editor = new IntegerEdit(owner);
        break;
    case 5: {
        auto box = new QCheckBox(owner);
        setWidth(box, checkBoxWidth);
        editor = box;
        break;
    }
    case 6:
        editor = new DecimalEdit(owner);
        break;
    case 9: {
        auto picker = new QDateEdit(QDate::currentDate(), owner);
        picker->setMinimumDate(earliestPickerDate);
        picker->setDisplayFormat("dd/MM/yyyy");
        setWidth(picker, datePickerWidth);
        editor = picker;
        break;
    }
    case 10: {
        auto picker = new QTimeEdit(QTime::currentTime(), owner);
        picker->setDisplayFormat("HH:mm:ss");
        setWidth(picker, timePickerWidth);
        editor = picker;
        break;
    }
    case 11: {
        auto edit = new DateTimeMaskEdit(owner);
        setWidth(edit, maskEditWidth);
        editor = edit;
        break;
    }
    case 16:
    case 18:
        editor = new QPlainTextEdit(owner);
        break;
    default:
        editor = new QLineEdit(owner);
        break;
    }
    editor->hide();
    return editor;
}

Value GetEditorValue(const QWidget *editor)
{
    if (!editor)
        return Value::integer(0);
    if (auto edit = qobject_cast<const IntegerEdit *>(editor))
        return Value::integer(edit->value());
    if (auto edit = qobject_cast<const DecimalEdit *>(editor))
        return Value::real(edit->value());
    if (auto edit = qobject_cast<const DateTimeMaskEdit *>(editor))
        return Value::dateTime(edit->value());
    if (auto edit = qobject_cast<const QLineEdit *>(editor))
        return Value::text(fromQString(edit->text()));
    if (auto memo = qobject_cast<const QPlainTextEdit *>(editor))
        return Value::text(fromQString(memo->toPlainText()));
    if (auto box = qobject_cast<const QCheckBox *>(editor))
        return Value::boolean(box->isChecked());
    if (auto picker = qobject_cast<const QTimeEdit *>(editor))
        return Value::timeOfDay(timeOfDay(picker->time()));
    if (auto picker = qobject_cast<const QDateEdit *>(editor))
        return Value::dateTime(dayCount(picker->date()));
    if (auto picker = qobject_cast<const QDateTimeEdit *>(editor))
        return Value::dateTime(dayCount(picker->date(), picker->time()));
    return Value::integer(0);
}

void SetEditorValue(QWidget *editor, const Value &value)
{
    // Every conversion happens before the editor is touched, so a value
    // that does not convert leaves it as it was.
    if (!editor)
        return;
    if (auto edit = qobject_cast<IntegerEdit *>(editor)) {
        edit->setValue(valueToInteger(value));
    } else if (auto edit = qobject_cast<DecimalEdit *>(editor)) {
        edit->setValue(valueToDouble(value));
    } else if (auto edit = qobject_cast<DateTimeMaskEdit *>(editor)) {
        edit->setValue(valueToDateTime(value));
    } else if (auto edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(toQString(valueToText(value)));
    } else if (auto memo = qobject_cast<QPlainTextEdit *>(editor)) {
        memo->setPlainText(toQString(valueToText(value)));
    } else if (auto box = qobject_cast<QCheckBox *>(editor)) {
        box->setChecked(valueToBoolean(value));
    } else if (auto picker = qobject_cast<QDateTimeEdit *>(editor)) {
        double days = valueToDateTime(value);
        DateTimeParts p = decodeDateTime(days);
        if (qobject_cast<QTimeEdit *>(picker)) {
            picker->setTime(qTime(p));
            return;
        }
        // A picker would silently move a date outside its range to the
        // nearest one it can show.
        if (qDate(p) < picker->minimumDate() || qDate(p) > picker->maximumDate())
            throw Error("'" + valueToText(Value::dateTime(days)) +
                        "' no es una fecha que se pueda mostrar");
        if (qobject_cast<QDateEdit *>(picker))
            picker->setDate(qDate(p));
        else
            picker->setDateTime(QDateTime(qDate(p), qTime(p)));
    }
}

} // namespace dravel
