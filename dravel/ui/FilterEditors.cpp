#include "FilterEditors.h"

#include "db/CodePage.h"
#include "db/DateTime.h"
#include "db/Error.h"
#include "db/FieldType.h"
#include "model/ExpFilter.h"
#include "model/RegionalSettings.h"
#include "model/ValueText.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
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
    // The decimal separator is read once, here, so a validator keeps the one in force when its
    // edit was made. With a comma, "12,34" matches and "12,345" does not, as two decimals at most
    // are allowed.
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
        // The pattern alone does not limit the length. A whole number of twenty digits matches it
        // but is too large for 64 bits, so it is the reading that decides.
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

constexpr int datePickerWidth = 85;
constexpr int timePickerWidth = 70;
constexpr int maskEditWidth = 105;
constexpr int checkBoxWidth = 14;

void setWidth(QWidget *widget, int width)
{
    widget->resize(width, widget->sizeHint().height());
}

// The width at which the edit shows `text` whole in its font and style,
// digits counted as the font's widest digit. The sizes the editors were
// first given were measured with another platform's font.
int fittingWidth(const QLineEdit *edit, QString text)
{
    const QFontMetrics metrics = edit->fontMetrics();
    // In a proportional font digits may differ in width. Measuring with the widest one makes room
    // for any date or time, not just for the zeros in the sample text.
    QChar widest = '0';
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    text.replace('0', widest);
    // QLineEdit keeps 2 pixels each side of its text; the cursor after the
    // last character wants a little room of its own.
    const QMargins margins = edit->textMargins();
    QSize contents(metrics.horizontalAdvance(text) + 2 * 2 + 4 + margins.left() + margins.right(),
                   metrics.height());
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    // The style adds its own frame and padding to the contents, so the result follows the
    // platform's look.
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width();
}

// Checks the day count before decoding it, so callers get an Error with the offending number
// instead of parts made from an invalid date.
DateTimeParts partsOf(double dayCount)
{
    if (!isValidDateTime(dayCount))
        throw Error("'" + formatDouble(dayCount) + "' no es una fecha y hora v\xE1lida");
    return decodeDateTime(dayCount);
}

double dateOnly(double dayCount)
{
    DateTimeParts p = partsOf(dayCount);
    // The parts left out take their defaults, which drops the time of day.
    return encodeDateTime(DateTimeParts{p.year, p.month, p.day});
}

double timeOnly(double dayCount)
{
    DateTimeParts p = partsOf(dayCount);
    // Puts the time on a fixed day, 30 December 1899, so that times compare without regard to
    // their date: 18:00 on any day becomes 18:00 on that one.
    return encodeDateTime(
        DateTimeParts{1899, 12, 30, p.hour, p.minute, p.second, p.millisecond, p.subMillisecond});
}

// Now, to the precision an editor shows.
double now(bool withSeconds)
{
    // Parts the editor does not show are cleared, so the value it starts with agrees with its
    // text. Without seconds, 10:30:45 becomes 10:30:00.
    DateTimeParts p = decodeDateTime(currentDateTime());
    p.millisecond = 0;
    p.subMillisecond = 0;
    if (!withSeconds)
        p.second = 0;
    return encodeDateTime(p);
}

bool hasDigits(std::string_view text)
{
    return text.find_first_of("0123456789") != std::string_view::npos;
}

// The date and time parts of a date-time mask's text, at its dash.
std::pair<std::string_view, std::string_view> dateAndTime(std::string_view text)
{
    // Dates in the mask use slashes, so the first dash is the one between the halves. Text without
    // a dash counts as all date, with an empty time.
    size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, dash), text.substr(dash + 1)};
}

double dayCount(const QDate &date, const QTime &time)
{
    // A null or invalid QDate yields 0, and the time is then ignored.
    if (!date.isValid())
        return 0;
    return encodeDateTime(DateTimeParts{
        date.year(), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<unsigned>(time.hour()), static_cast<unsigned>(time.minute()),
        static_cast<unsigned>(time.second()), static_cast<unsigned>(time.msec())});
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

// snprintf cuts the text to the buffer, at most 63 characters; the longest mask text, date with
// time, takes 18.
QString latin(const char *format, auto... values)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return QString::fromLatin1(buffer);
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
    // A text that is only begun, empty or "-", passes the validator as intermediate and counts as
    // 0 here.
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
    // Infinity and NaN have no decimal notation; to_chars would write words that the edit could
    // not read back.
    if (!std::isfinite(value))
        throw Error("'" + formatDouble(value) + "' no es un valor num\xE9rico v\xE1lido");
    char buffer[400];
    // Comparing with 0 also catches negative zero, which would otherwise appear as "-0.00". The
    // 400 characters hold the longest double, which has 309 digits before the point. Rounding to
    // two decimals means that 1234.567 shows as 1234.57 and reads back so.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value,
                                std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), '.', regionalSettings().decimalSeparator);
    setText(QString::fromStdString(text));
}

BoundMaskEdit::BoundMaskEdit(const QString &mask, QWidget *parent) : QLineEdit(parent)
{
    // The first value is left to the derived constructors: setValue calls the virtual textOf,
    // which is not yet the derived one while this constructor runs.
    setInputMask(mask);
}

std::optional<double> BoundMaskEdit::reading() const
{
    // While the text is the one setValue produced, the exact value is returned, including parts
    // the mask hides. A date-time given as 10:30:45 shows 10:30 but still reads as 10:30:45; once
    // the text differs, only what is shown counts.
    if (m_given && text() == m_givenText)
        return m_given;
    // text() keeps the mask's literals and drops unfilled positions.
    return readText(text().toStdString());
}

void BoundMaskEdit::setValue(double dayCount)
{
    partsOf(dayCount); // throws for a day count that is no date
    setText(textOf(dayCount));
    // Stored only after the checks and the text conversion, which may throw, so a refused value
    // leaves the earlier one in place. The text is read back from the edit because the mask
    // decides its final form.
    m_given = dayCount;
    m_givenText = text();
}

DateMaskEdit::DateMaskEdit(QWidget *parent) : BoundMaskEdit("99/99/9999", parent)
{
    setValue(dateOnly(currentDateTime()));
}

std::string DateMaskEdit::kindName() const
{
    return boundKindName(ftDate);
}

QString DateMaskEdit::widestText() const
{
    return QStringLiteral("00/00/0000");
}

std::optional<double> DateMaskEdit::readText(const std::string &text) const
{
    std::optional<DateTimeParts> date = parseDate(text);
    if (!date)
        return std::nullopt;
    return encodeDateTime(*date);
}

QString DateMaskEdit::textOf(double dayCount) const
{
    DateTimeParts p = partsOf(dayCount);
    return latin("%02u/%02u/%04d", p.day, p.month, p.year);
}

TimeMaskEdit::TimeMaskEdit(QWidget *parent) : BoundMaskEdit("99:99:99", parent)
{
    // Only the time of day is kept, cut to whole seconds as the mask shows it.
    setValue(timeOnly(now(true)));
}

std::string TimeMaskEdit::kindName() const
{
    return boundKindName(ftTime);
}

QString TimeMaskEdit::widestText() const
{
    return QStringLiteral("00:00:00");
}

std::optional<double> TimeMaskEdit::readText(const std::string &text) const
{
    std::optional<DateTimeParts> time = parseTime(text);
    if (!time)
        return std::nullopt;
    return encodeDateTime(*time);
}

QString TimeMaskEdit::textOf(double dayCount) const
{
    DateTimeParts p = partsOf(dayCount);
    return latin("%02u:%02u:%02u", p.hour, p.minute, p.second);
}

DateTimeMaskEdit::DateTimeMaskEdit(QWidget *parent) : BoundMaskEdit("99/99/9999 - 99:99", parent)
{
    setValue(now(false));
}

std::string DateTimeMaskEdit::kindName() const
{
    return boundKindName(ftDateTime);
}

QString DateTimeMaskEdit::widestText() const
{
    return QStringLiteral("00/00/0000 - 00:00");
}

std::optional<double> DateTimeMaskEdit::readText(const std::string &text) const
{
    auto [datePart, timePart] = dateAndTime(text);
    // A half without digits keeps the default parts, so a date alone or a time alone is accepted.
    // A half that has digits must read, or the whole text is refused.
    DateTimeParts parts;
    if (hasDigits(datePart)) {
        std::optional<DateTimeParts> date = parseDate(datePart);
        if (!date)
            return std::nullopt;
        parts = *date;
    }
    if (hasDigits(timePart)) {
        std::optional<DateTimeParts> time = parseTime(timePart);
        if (!time)
            return std::nullopt;
        parts.hour = time->hour;
        parts.minute = time->minute;
        parts.second = time->second;
    }
    double value = encodeDateTime(parts);
    // A result of zero is replaced by the current date and time, to the second, so this method
    // does not return a day count of 0.
    return value == 0 ? now(true) : value;
}

QString DateTimeMaskEdit::textOf(double dayCount) const
{
    DateTimeParts p = partsOf(dayCount);
    return latin("%02u/%02u/%04d - %02u:%02u", p.day, p.month, p.year, p.hour, p.minute);
}

// Unlike reading(), this gives a result even when the text does not read as a whole. "45/13/2024 -
// 10:30" loses its impossible date but keeps 10:30.
double DateTimeMaskEdit::value() const
{
    if (std::optional<double> value = reading())
        return *value;
    // What does not read counts as zero, part by part.
    std::string shown = text().toStdString();
    auto [datePart, timePart] = dateAndTime(shown);
    // Each half is tried by itself, and a failed one leaves its default parts without spoiling the
    // other.
    DateTimeParts parts = parseDate(datePart).value_or(DateTimeParts{});
    if (std::optional<DateTimeParts> time = parseTime(timePart)) {
        parts.hour = time->hour;
        parts.minute = time->minute;
        parts.second = time->second;
    }
    double value = encodeDateTime(parts);
    return value == 0 ? now(true) : value;
}

namespace {

// A text edit whose bound is read as the field's type reads it: the exact
// numbers of code 37 and the times with a zone of code 49 keep a text, in
// the form the server reads back.
const char *const boundTypeProperty = "dravelBoundType";

std::optional<uint8_t> boundTypeOf(const QWidget *editor)
{
    QVariant type = editor->property(boundTypeProperty);
    if (!type.isValid())
        return std::nullopt;
    return static_cast<uint8_t>(type.toUInt());
}

} // namespace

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
    case 9:
    case 10:
    case 11: {
        BoundMaskEdit *edit = nullptr;
        if (field.Field->Type == 9)
            edit = new DateMaskEdit(owner);
        else if (field.Field->Type == 10)
            edit = new TimeMaskEdit(owner);
        else
            edit = new DateTimeMaskEdit(owner);
        const int least = field.Field->Type == 9    ? datePickerWidth
                          : field.Field->Type == 10 ? timePickerWidth
                                                    : maskEditWidth;
        setWidth(edit, std::max(least, fittingWidth(edit, edit->widestText())));
        editor = edit;
        break;
    }
    case 16:
    case 18:
        editor = new QPlainTextEdit(owner);
        break;
    case ftFMTBcd:
    case ftTimeStampOffset:
        editor = new QLineEdit(owner);
        editor->setProperty(boundTypeProperty, static_cast<unsigned>(field.Field->Type));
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
    // A date or time that does not read stays the text typed, which every
    // reader of bounds refuses, rather than becoming some other date.
    if (auto edit = qobject_cast<const DateMaskEdit *>(editor)) {
        std::optional<double> date = edit->reading();
        return date ? Value::dateTime(*date) : Value::text(fromQString(edit->text()));
    }
    if (auto edit = qobject_cast<const TimeMaskEdit *>(editor)) {
        std::optional<double> time = edit->reading();
        return time ? Value::timeOfDay(*time) : Value::text(fromQString(edit->text()));
    }
    if (auto edit = qobject_cast<const QLineEdit *>(editor)) {
        std::string text = fromQString(edit->text());
        if (std::optional<uint8_t> type = boundTypeOf(editor))
            if (std::optional<Value> bound = readBound(text, *type))
                return *bound;
        return Value::text(std::move(text));
    }
    if (auto memo = qobject_cast<const QPlainTextEdit *>(editor))
        return Value::text(fromQString(memo->toPlainText()));
    if (auto box = qobject_cast<const QCheckBox *>(editor))
        return Value::boolean(box->isChecked());
    // Not one of ours: a picker's whole value.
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
    // Texts (the bounds of a template file) are read as every reader of
    // bounds reads them.
    auto typed = [&value](uint8_t type) {
        // Only texts are parsed, each for the type its editor asks for; values of other kinds go
        // unchanged to the conversions below.
        return value.kind() == Value::Kind::Text ? boundFromText(value.textValue(), type) : value;
    };
    // Tested in the same order as in GetEditorValue, derived edits before the plain QLineEdit.
    if (auto edit = qobject_cast<IntegerEdit *>(editor)) {
        edit->setValue(valueToInteger(typed(ftInteger)));
    } else if (auto edit = qobject_cast<DecimalEdit *>(editor)) {
        edit->setValue(valueToDouble(typed(ftFloat)));
    } else if (auto edit = qobject_cast<DateTimeMaskEdit *>(editor)) {
        edit->setValue(valueToDateTime(typed(ftDateTime)));
    } else if (auto edit = qobject_cast<DateMaskEdit *>(editor)) {
        // Without dateOnly, a time of day in the value would be remembered by the edit and come
        // back from reading(), although the mask does not show it.
        edit->setValue(dateOnly(valueToDateTime(typed(ftDate))));
    } else if (auto edit = qobject_cast<TimeMaskEdit *>(editor)) {
        edit->setValue(timeOnly(valueToDateTime(typed(ftTime))));
    } else if (auto edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(toQString(valueToText(value)));
    } else if (auto memo = qobject_cast<QPlainTextEdit *>(editor)) {
        memo->setPlainText(toQString(valueToText(value)));
    } else if (auto box = qobject_cast<QCheckBox *>(editor)) {
        box->setChecked(valueToBoolean(typed(ftBoolean)));
    } else if (auto picker = qobject_cast<QDateTimeEdit *>(editor)) {
        // Given the value as it is, without typed(), so a text bound is not first parsed for a
        // field type here.
        double days = valueToDateTime(value);
        DateTimeParts p = decodeDateTime(days);
        QDateTime shown(qDate(p), qTime(p));
        // A picker would silently move a date outside its range to the
        // nearest one it can show.
        if (qDate(p) < picker->minimumDate() || qDate(p) > picker->maximumDate())
            throw Error("'" + valueToText(Value::dateTime(days)) +
                        "' no es una fecha que se pueda mostrar");
        picker->setDateTime(shown);
    }
}

QString EditorProblem(const QWidget *editor)
{
    if (std::optional<uint8_t> type = editor ? boundTypeOf(editor) : std::nullopt) {
        auto line = qobject_cast<const QLineEdit *>(editor);
        std::string text = line ? fromQString(line->text()) : std::string();
        if (readBound(text, *type))
            return {};
        return toQString("'" + text + "' no es " + boundKindName(*type));
    }
    auto edit = qobject_cast<const BoundMaskEdit *>(editor);
    if (!edit || edit->reading())
        return {};
    return toQString("'" + fromQString(edit->text()) + "' no es " + edit->kindName());
}

} // namespace dravel
