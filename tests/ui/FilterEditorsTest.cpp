/*
 * Checks the editors that CreateEditor makes for filter fields, chosen by numeric field type, and
 * the pair SetEditorValue and GetEditorValue that carries a Value into a widget and back. The
 * fixture holds a parent widget and builds every typed editor under it, so tests may drop the
 * pointers. Tables of cases run through loops cover conversion, refusal and reading back. One test
 * sends bounds through a saved template file, where they return as text and the field's type has
 * to give them their kind again. The last tests type real keys, read EditorProblem and measure the
 * widgets against the font.
 */
#include "ui/FilterEditors.h"

#include "model/ExportTemplate.h"
#include "model/TemplateFile.h"
#include "support/TempDatabase.h"

#include "db/DateTime.h"
#include "db/Error.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace dravel;

namespace {

// Gives a moment as the double that date values carry: whole days count from 30/12/1899 and the
// fraction is the time. So at(1899, 12, 30, 18, 45, 5) is 67505 / 86400, about 0.7813, a bare time
// of day.
double at(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
          unsigned second = 0)
{
    // The parts below one second are left at their defaults, so expected values hold whole
    // seconds.
    return encodeDateTime(DateTimeParts{year, month, day, hour, minute, second});
}

class FilterEditors : public ::testing::Test
{
protected:
    // Makes a fresh editor for a field of which only the type is set. The pointer is borrowed: the
    // owner widget deletes the editor when the fixture goes.
    QWidget *editorFor(uint8_t type)
    {
        // The field ends with this call while the editor lives on, so these tests need editors
        // that work without their field.
        TFilterField field;
        field.Field->Type = type;
        return CreateEditor(field, &owner);
    }

    // Parent of the editors and never shown itself; as a Qt parent it deletes its remaining
    // children.
    QWidget owner;
};

// True for Editor and its subclasses, false for null, as qobject_cast is. Being a plain function,
// is<QCheckBox> can be stored in a table of std::function.
template <class Editor> bool is(const QWidget *w)
{
    return qobject_cast<const Editor *>(w) != nullptr;
}

// Exact classes: the subclasses of QLineEdit are kinds of their own.
bool isPlainLineEdit(const QWidget *w)
{
    // A Q_OBJECT class has one static meta object, so comparing addresses tells a QLineEdit from
    // an IntegerEdit, which a qobject_cast to QLineEdit would accept too.
    return w->metaObject() == &QLineEdit::staticMetaObject;
}

} // namespace

TEST_F(FilterEditors, EachTypeGetsItsKindOfEditor)
{
    struct Case
    {
        std::vector<uint8_t> types;
        std::function<bool(const QWidget *)> isKind;
        const char *kind;
    };
    // The first row mixes types that share the plain text edit, up to 255, the largest a uint8_t
    // holds. A type given an editor of its own has to move to another row.
    const Case cases[] = {
        {{0, 1, 7, 8, 15, 24, 37, 51, 255}, isPlainLineEdit, "text edit"},
        {{2, 3, 4, 25}, is<IntegerEdit>, "integer edit"},
        {{5}, is<QCheckBox>, "check box"},
        {{6}, is<DecimalEdit>, "decimal edit"},
        {{9}, is<DateMaskEdit>, "date mask"},
        {{10}, is<TimeMaskEdit>, "time mask"},
        {{11}, is<DateTimeMaskEdit>, "masked edit"},
        {{16, 18}, is<QPlainTextEdit>, "memo"},
    };
    for (const Case &c : cases) {
        for (uint8_t type : c.types) {
            QWidget *editor = editorFor(type);
            // A uint8_t streams as a character, so the type is widened to int to be readable in
            // the message.
            EXPECT_TRUE(c.isKind(editor)) << int(type) << " is not a " << c.kind;
            EXPECT_EQ(editor->parent(), &owner);
            // A child that nobody has shown counts as hidden; the caller places the editor first
            // and shows it afterwards.
            EXPECT_TRUE(editor->isHidden());
        }
    }
}

TEST_F(FilterEditors, EditorsAreSetUpForTheirValues)
{
    auto integerEdit = qobject_cast<IntegerEdit *>(editorFor(3));
    EXPECT_TRUE(integerEdit->alignment() & Qt::AlignRight);
    EXPECT_EQ(qobject_cast<QCheckBox *>(editorFor(5))->text(), "");
    EXPECT_EQ(qobject_cast<QCheckBox *>(editorFor(5))->width(), 14);
    auto mask = qobject_cast<DateTimeMaskEdit *>(editorFor(11));
    EXPECT_EQ(mask->inputMask(), QString("99/99/9999 - 99:99"));
    // Widths are lower bounds, because an editor may grow to fit its text in the platform's font.
    EXPECT_GE(mask->width(), 105);
    EXPECT_GE(editorFor(9)->width(), 85);
    EXPECT_GE(editorFor(10)->width(), 70);
    // A new editor holds only a date or only a time of day.
    double date = GetEditorValue(editorFor(9)).dateTimeValue();
    // A whole number of days: any time of day would leave a fraction that trunc removes.
    EXPECT_EQ(date, std::trunc(date));
    double time = GetEditorValue(editorFor(10)).dateTimeValue();
    // Between 0 and 1 there is no day part, only the fraction of a day.
    EXPECT_TRUE(time >= 0 && time < 1);
}

// Shows a value in a new editor and reads it back. The result takes the kind of the editor, not
// the kind that was put in: the integer 42 shown in a text edit returns as the text 42.
TEST_F(FilterEditors, ValuesGoInAndComeBackInTheEditorsKind)
{
    struct Case
    {
        uint8_t type;
        Value shown;
        Value read;
    };
    // Real 3.14159 returns as 3.14 from the decimal editor, which keeps two places; 2.5 returns as
    // 2 from an integer editor; decimal(15, 1) is 15 with one decimal, 1.5. A date editor drops
    // the time and a time editor the day. The accented literal is split after its escape because
    // the d that follows is a hexadecimal digit and would join it. The lowest 64-bit integer is
    // written as a subtraction since its digits alone overflow the signed type.
    const Case cases[] = {
        {1,
         Value::text("C\xF3"
                     "digo 'x'"),
         Value::text("C\xF3"
                     "digo 'x'")},
        {1, Value::integer(42), Value::text("42")},
        // An exact number of code 37 is shown in the regional form and read
        // back as an exact decimal (wider numbers as the digits the server
        // reads); a zoned time keeps its text, its regional date as the
        // server reads it.
        {37, Value::real(1.5), Value::decimal(15, 1)},
        {37, Value::text("-170141183460469231731687303715884105728"),
         Value::text("-170141183460469231731687303715884105728")},
        {37, Value::text("-Infinity"), Value::text("-Infinity")},
        {49, Value::text("31/12/2023 23:59:59.9999 Europe/Madrid"),
         Value::text("2023-12-31 23:59:59.9999 Europe/Madrid")},
        {49, Value::text("10:00 +05:30"), Value::text("10:00 +05:30")},
        {16, Value::text("dos\nl\xEDneas"), Value::text("dos\nl\xEDneas")},
        {3, Value::integer(-9223372036854775807 - 1), Value::integer(-9223372036854775807 - 1)},
        {25, Value::text("500"), Value::integer(500)},
        {2, Value::real(2.5), Value::integer(2)},
        {6, Value::real(3.14159), Value::real(3.14)},
        {6, Value::text("1,5"), Value::real(1.5)},
        {6, Value::integer(-7), Value::real(-7)},
        {5, Value::boolean(true), Value::boolean(true)},
        {5, Value::text("False"), Value::boolean(false)},
        {5, Value::text("True"), Value::boolean(true)},
        {9, Value::dateTime(at(2023, 12, 31, 18, 45)), Value::dateTime(at(2023, 12, 31))},
        {9, Value::text("01/06/1700"), Value::dateTime(at(1700, 6, 1))},
        {10, Value::dateTime(at(2023, 12, 31, 18, 45, 5)),
         Value::timeOfDay(at(1899, 12, 30, 18, 45, 5))},
        {10, Value::text("07:08:09"), Value::timeOfDay(at(1899, 12, 30, 7, 8, 9))},
        // Seconds the mask does not show come back as long as nobody types.
        {11, Value::dateTime(at(2023, 12, 31, 18, 45, 30)),
         Value::dateTime(at(2023, 12, 31, 18, 45, 30))},
        {11, Value::text("31/12/2023 18:45:00"), Value::dateTime(at(2023, 12, 31, 18, 45))},
    };
    for (const Case &c : cases) {
        // A new editor per case, so no value left by an earlier case can make a later one pass.
        QWidget *editor = editorFor(c.type);
        SetEditorValue(editor, c.shown);
        EXPECT_EQ(GetEditorValue(editor), c.read)
            << "type " << int(c.type) << " shown " << ::testing::PrintToString(c.shown);
    }
}

// A refused value must change nothing: SetEditorValue has to convert first and touch the widget
// only after that succeeds.
TEST_F(FilterEditors, ValuesThatDoNotConvertThrowAndLeaveTheEditor)
{
    struct Case
    {
        uint8_t type;
        Value before;
        Value bad;
    };
    // The decimal mark is the comma, so 1.5 as text is refused where 1,5 is taken. 29/02/2020
    // exists and 30/02/2020 does not. A date editor refuses a text with a time, though it accepts
    // a date-time value and drops its time; likewise an integer editor refuses the text 2,5 but
    // takes the real 2.5.
    const Case cases[] = {
        {3, Value::integer(7), Value::text("")},
        {3, Value::integer(7), Value::text("siete")},
        {6, Value::real(1.25), Value::text("")},
        {6, Value::real(1.25), Value::text("1.5")},
        {6, Value::real(1.25), Value::real(INFINITY)},
        {9, Value::dateTime(at(2020, 2, 29)), Value::text("")},
        {9, Value::dateTime(at(2020, 2, 29)), Value::text("30/02/2020")},
        {9, Value::dateTime(at(2020, 2, 29)), Value::text("01/01/2020 10:00")},
        {10, Value::dateTime(at(1899, 12, 30, 1, 2, 3)), Value::text("01/01/2020 10:00")},
        {3, Value::integer(7), Value::text("2,5")},
        {10, Value::dateTime(at(1899, 12, 30, 1, 2, 3)), Value::text("")},
        {11, Value::dateTime(at(2020, 2, 29, 1, 2)), Value::text("")},
        {11, Value::dateTime(at(2020, 2, 29, 1, 2)), Value::real(1e12)},
        {5, Value::boolean(true), Value::text("")},
        {5, Value::boolean(true), Value::text("s\xED")},
    };
    for (const Case &c : cases) {
        QWidget *editor = editorFor(c.type);
        SetEditorValue(editor, c.before);
        // Compared with what the editor reads, not with the value put in, since kinds may differ:
        // a date-time given to the time editor reads back as a time of day.
        Value shown = GetEditorValue(editor);
        EXPECT_THROW(SetEditorValue(editor, c.bad), Error)
            << "type " << int(c.type) << " " << ::testing::PrintToString(c.bad);
        EXPECT_EQ(GetEditorValue(editor), shown) << "type " << int(c.type);
    }
}

// Empty text and an unset value both clear a text editor and read as empty text, where the typed
// editors throw on empty text.
TEST_F(FilterEditors, TextEditorsTakeEveryValueAsText)
{
    for (uint8_t type : {1, 16}) {
        QWidget *editor = editorFor(type);
        SetEditorValue(editor, Value::text(""));
        EXPECT_EQ(GetEditorValue(editor), Value::text(""));
        SetEditorValue(editor, Value());
        EXPECT_EQ(GetEditorValue(editor), Value::text(""));
        // A date at midnight is written without its time.
        SetEditorValue(editor, Value::dateTime(at(2023, 1, 2)));
        EXPECT_EQ(GetEditorValue(editor), Value::text("02/01/2023"));
    }
}

// Reading a date-time mask is lenient: date and time are judged apart, and a half that is blank or
// impossible counts as zero while the other half is kept. EditorProblem is what reports such a
// text to the user.
TEST_F(FilterEditors, MaskedEditReadsItsText)
{
    auto mask = qobject_cast<DateTimeMaskEdit *>(editorFor(11));
    mask->setText("31/12/2023 - 18:45");
    EXPECT_EQ(GetEditorValue(mask), Value::dateTime(at(2023, 12, 31, 18, 45)));

    mask->setText("  /  /     - 18:45");
    EXPECT_EQ(GetEditorValue(mask), Value::dateTime(at(1899, 12, 30, 18, 45)));

    mask->setText("31/02/2023 - 07:05"); // a date that does not exist counts as zero
    EXPECT_EQ(GetEditorValue(mask), Value::dateTime(at(1899, 12, 30, 7, 5)));

    // The hour 25 makes the time zero, so the first of February at midnight remains.
    mask->setText("01/02/2023 - 25:00");
    EXPECT_EQ(GetEditorValue(mask), Value::dateTime(at(2023, 2, 1)));

    mask->setText("");
    // Taken before the read, to frame it. The read drops the fraction of a second: at 10:00:00.7
    // it gives 10:00:00, hence the allowance of one second below.
    double before = currentDateTime();
    double value = GetEditorValue(mask).dateTimeValue();
    EXPECT_GE(value, before - 1.0 / 86400); // now, in whole seconds
    EXPECT_LE(value, currentDateTime());
}

TEST_F(FilterEditors, MaskedEditShowsTheDayFirstPattern)
{
    auto mask = qobject_cast<DateTimeMaskEdit *>(editorFor(11));
    SetEditorValue(mask, Value::dateTime(at(2023, 1, 2, 3, 4, 59)));
    // The 59 seconds are cut off, not rounded up to 03:05.
    EXPECT_EQ(mask->text(), "02/01/2023 - 03:04");
}

TEST_F(FilterEditors, NoEditorOrAnotherWidgetIsLeftAlone)
{
    EXPECT_EQ(GetEditorValue(nullptr), Value::integer(0));
    // On the stack but with a parent: it is destroyed before the fixture's owner and leaves the
    // child list, so it is not deleted twice.
    QPushButton button("x", &owner);
    EXPECT_EQ(GetEditorValue(&button), Value::integer(0));
    EXPECT_NO_THROW(SetEditorValue(nullptr, Value::text("")));
    // The empty text would throw in a typed editor; here no conversion is tried.
    EXPECT_NO_THROW(SetEditorValue(&button, Value::text("")));
    EXPECT_EQ(button.text(), "x");
}

TEST_F(FilterEditors, AnyOtherPickerKeepsTheWholeValue)
{
    // A picker that CreateEditor did not make: it keeps day, time and seconds together, unlike the
    // date and time editors.
    QDateTimeEdit picker(&owner);
    SetEditorValue(&picker, Value::dateTime(at(2023, 12, 31, 18, 45, 5)));
    EXPECT_EQ(GetEditorValue(&picker), Value::dateTime(at(2023, 12, 31, 18, 45, 5)));
}

// The round trip of a bound: editor, field, template file, text, and a new editor that must read
// the same value as before.
TEST_F(FilterEditors, BoundsReadFromATemplateFileShowAgain)
{
    test::TempDir dir;
    TExportTemplate tpl;
    tpl.FileName = dir.file("t.vmt").string();
    auto master = std::make_unique<TExpMasterTable>();
    master->TableName = "T";
    struct Bound
    {
        uint8_t type;
        Value value;
    };
    const Bound bounds[] = {
        {5, Value::boolean(true)},
        {3, Value::integer(-12)},
        {6, Value::real(0.25)},
        {9, Value::dateTime(at(2023, 12, 31))},
        {10, Value::timeOfDay(at(1899, 12, 30, 18, 45, 5))},
        {11, Value::dateTime(at(2023, 12, 31, 18, 45))},
    };
    for (const Bound &b : bounds) {
        QWidget *editor = editorFor(b.type);
        SetEditorValue(editor, b.value);
        auto field = std::make_unique<TFilterField>();
        // Names come out distinct, F5, F3 and so on, as the types in the table differ.
        field->Field->Name = "F" + std::to_string(b.type);
        field->Field->Type = b.type;
        field->Min = GetEditorValue(editor);
        master->Filter->FilterFields.push_back(std::move(field));
    }
    tpl.MasterTables.push_back(std::move(master));
    tpl.Save();

    TExportTemplate back;
    back.FileName = tpl.FileName;
    back.Load();
    const auto &fields = back.MasterTables.at(0)->Filter->FilterFields;
    // Has to stop the test on failure, because the loop uses one index for both lists.
    ASSERT_EQ(fields.size(), std::size(bounds));
    for (size_t i = 0; i < fields.size(); ++i) {
        // The file keeps no kind, so the conversion rests on the field's type, from which the new
        // editor is chosen.
        EXPECT_EQ(fields[i]->Min.kind(), Value::Kind::Text);
        QWidget *editor = CreateEditor(*fields[i], &owner);
        SetEditorValue(editor, fields[i]->Min);
        EXPECT_EQ(GetEditorValue(editor), bounds[i].value) << "type " << int(bounds[i].type);
        // The Max bound was never set: an empty text, which no typed editor takes.
        EXPECT_THROW(SetEditorValue(editor, fields[i]->Max), Error);
    }
    // The first bound is the boolean one, checked here in the widget itself.
    auto box = qobject_cast<QCheckBox *>(CreateEditor(*fields[0], &owner));
    SetEditorValue(box, fields[0]->Min);
    EXPECT_TRUE(box->isChecked());
}

// What a person types into the date and time editors is what they hold:
// "/" and ":" step over the mask's own, and a text that is no date or time
// is reported, never turned into another value.
TEST_F(FilterEditors, TypedDatesAndTimesReadAsTyped)
{
    struct Case
    {
        uint8_t type;
        const char *typed;
        std::optional<Value> read; // nullopt: the editor reports a problem
    };
    // Typed with or without separators the result is the same: 15062023 equals 15/06/2023. 14:32
    // is refused in the time editor because its seconds stay blank.
    const Case cases[] = {
        {9, "15/06/2023", Value::dateTime(at(2023, 6, 15))},
        {9, "01/01/2023", Value::dateTime(at(2023, 1, 1))},
        {9, "15062023", Value::dateTime(at(2023, 6, 15))},
        {9, "31/02/2023", std::nullopt},
        {9, "15/13/2023", std::nullopt},
        {10, "09:30:21", Value::timeOfDay(at(1899, 12, 30, 9, 30, 21))},
        {10, "093021", Value::timeOfDay(at(1899, 12, 30, 9, 30, 21))},
        {10, "25:61:00", std::nullopt},
        {10, "14:32", std::nullopt},
        {11, "15/06/2023 - 14:10", Value::dateTime(at(2023, 6, 15, 14, 10))},
        {11, "150620231410", Value::dateTime(at(2023, 6, 15, 14, 10))},
        {11, "31/02/2023 - 25:99", std::nullopt},
        {11, "15/06/2023 - 25:61", std::nullopt},
    };
    for (const Case &c : cases) {
        auto *edit = qobject_cast<QLineEdit *>(editorFor(c.type));
        ASSERT_NE(edit, nullptr);
        edit->show();
        edit->setFocus();
        // With all the text selected the first key replaces it; otherwise the keys would mix with
        // the value a new editor starts with.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        // Built after the typing, so a failure tells what the mask made of the keys.
        const std::string what =
            std::to_string(c.type) + " typed " + c.typed + " shows " + edit->text().toStdString();
        if (c.read) {
            EXPECT_TRUE(EditorProblem(edit).isEmpty()) << what;
            EXPECT_EQ(GetEditorValue(edit), *c.read) << what;
        } else {
            // These words are common to the messages for a date, a time and a date with time.
            EXPECT_TRUE(EditorProblem(edit).contains("no es una")) << what;
        }
    }
}

// New editors and what they read back hold whole seconds: nothing the
// person cannot see is stored.
TEST_F(FilterEditors, NewEditorsHoldWholeSeconds)
{
    for (uint8_t type : {10, 11}) {
        const DateTimeParts parts = decodeDateTime(GetEditorValue(editorFor(type)).dateTimeValue());
        EXPECT_EQ(parts.millisecond, 0u) << int(type);
        EXPECT_EQ(parts.subMillisecond, 0u) << int(type);
        if (type == 11) {
            EXPECT_EQ(parts.second, 0u) << "the mask shows no seconds";
        }
    }
}

// Each date or time editor is wide enough for its longest text in the
// platform's font, whatever width was first planned for it.
TEST_F(FilterEditors, DateAndTimeEditorsShowTheirWholeText)
{
    for (uint8_t type : {9, 10, 11}) {
        // The three mask editors share this base, which offers the longest text each can show.
        auto *edit = qobject_cast<BoundMaskEdit *>(editorFor(type));
        ASSERT_NE(edit, nullptr);
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = QRect(QPoint(), edit->size());
        // The style needs the same option a line edit would fill in, or its contents rectangle
        // would ignore the frame.
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QFontMetrics metrics = edit->fontMetrics();
        int widest = 0;
        // Digits can differ in width in a proportional font, so the text is measured with each of
        // the ten in place of its zeros.
        for (char digit = '0'; digit <= '9'; ++digit) {
            QString text = edit->widestText();
            text.replace('0', QChar(digit));
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        // Two pixels at each side of the text are taken off before comparing.
        EXPECT_GE(contents.width() - 2 * 2, widest) << int(type);
    }
}
