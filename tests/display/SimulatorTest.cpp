/*
 * Connects the component to the simulator through a pseudo-terminal and checks the two lines of 20
 * cells, the state label and the bytes left uninterpreted. start() builds both ends and opens the
 * port, and an observer counts what the component writes. The bytes arrive later, so settled()
 * waits until the screen has received that many; read the screen through it or through lines().
 * One test feeds a ScreenModel directly and needs neither port nor waiting.
 */
#include "DisplaySimulator.h"
#include "ElidedLabel.h"
#include "ESCCommands.h"
#include "Fixtures.h"
#include "ScreenModel.h"
#include "Vantrel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace display;

using test::bytes;

namespace {

// The component writing to the simulator's pseudo-terminal, as the window connects them.
class SimulatorTest : public ::testing::Test
{
protected:
    // The order matters: DEC.ini is in place before the component is built, the simulator is built
    // on that component, and it must be running before its device path is used as the port.
    void start(std::string_view decIni = {})
    {
        if (!decIni.empty())
            folder.writeFile("DEC.ini", decIni);
        vantrel = std::make_unique<TVantrel>(folder.paths());
        // Counts only bytes that were written; settled() would wait in vain for any others.
        vantrel->setSendObserver([this](std::string_view data, bool written) {
            if (written)
                written_ += data.size();
        });
        simulator = std::make_unique<DisplaySimulator>(*vantrel);
        restart();
        vantrel->Port = simulator->devicePath();
        vantrel->InitPort();
        ASSERT_TRUE(vantrel->PortHandle.isValid()) << folder.log().value_or("");
    }

    // A fresh screen on the same line.
    void restart()
    {
        // The count restarts together with the screen, since settled() compares the two.
        simulator->start();
        written_ = 0;
    }

    // The screen once every byte the component wrote has reached it.
    const ScreenModel &settled()
    {
        const ScreenModel *screen = simulator->screen();
        // qWaitFor keeps the event loop running meanwhile, so widgets can be updated too. The
        // limit turns lost bytes into a failure instead of a hang.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->bytesReceived() >= written_; }, 10000))
            << "the simulator got " << screen->bytesReceived() << " of " << written_ << " bytes";
        return *screen;
    }

    QStringList lines()
    {
        settled();
        return {simulator->lineText(0), simulator->lineText(1)};
    }

    // Destroyed from last to first, so the simulator goes before the component it was given by
    // reference.
    test::DataFolder folder;
    std::unique_ptr<TVantrel> vantrel;
    std::unique_ptr<DisplaySimulator> simulator;
    std::size_t written_ = 0;
};

// A screen line of 20 cells: the text, then blanks.
QString cells(const QString &text)
{
    return text.leftJustified(20, ' ');
}

// `modes` and `unknown` have defaults, so a row names them only when its commands change them.
struct ScreenCase
{
    const char *name;
    std::function<void(TVantrel &)> send;
    QString top;
    QString bottom;
    // The state line after the device path, and the bytes left uninterpreted.
    QString modes = "sobrescribir";
    QString unknown = "-";
};

TEST_F(SimulatorTest, ShowsWhatEachCommandOfTheDefaultTableDoes)
{
    start();
    const ScreenCase cases[] = {
        {"text", [](TVantrel &v) { v.Print("Hola"); }, "Hola", ""},
        {"wrap at column 20", [](TVantrel &v) { v.Print("12345678901234567890AB"); },
         "12345678901234567890", "AB"},
        {"wrap from the last cell to the first",
         [](TVantrel &v) {
             // X and Y fill columns 19 and 20 of the lower line; Z wraps to the first cell of the
             // upper one.
             v.CursorPosition(19, 2);
             v.Print("XYZ");
         },
         "Z", "                  XY"},
        {"accented text in CP850", [](TVantrel &v) { v.Print("Año ¿Sí? €"); }, "Año ¿Sí? ?", ""},
        {"clear",
         [](TVantrel &v) {
             v.Print("abc");
             v.Clear();
             v.Print("d");
         },
         "d", ""},
        {"home",
         [](TVantrel &v) {
             v.Print("abc");
             v.CursorHome();
             v.Print("X");
         },
         "Xbc", ""},
        {"position",
         [](TVantrel &v) {
             // Column first, then row, both counted from 1.
             v.CursorPosition(5, 2);
             v.Print("p");
         },
         "", "    p"},
        {"position off the screen is ignored",
         [](TVantrel &v) {
             // There is no column 21, so the cursor stays after the "a" and "b" follows it.
             v.Print("a");
             v.CursorPosition(21, 1);
             v.Print("b");
         },
         "ab", ""},
        {"left and right",
         [](TVantrel &v) {
             // From column 3 two steps left and one right lead to column 2, where X replaces the
             // b.
             v.Print("ab");
             v.CursorLeft();
             v.CursorLeft();
             v.CursorRight();
             v.Print("X");
         },
         "aX", ""},
        {"down and up",
         [](TVantrel &v) {
             // Printing moves the cursor on, down and up keep its column: a lands in column 1, b
             // in column 2 below, c in column 3 above.
             v.Print("a");
             v.CursorDown();
             v.Print("b");
             v.CursorUp();
             v.Print("c");
         },
         "a c", " b"},
        {"most right and most left",
         [](TVantrel &v) {
             // Z in column 20 wraps the cursor to the lower line, hence the step up before X is
             // put in the first column.
             v.Print("abc");
             v.CursorMostRight();
             v.Print("Z");
             v.CursorUp();
             v.CursorMostLeft();
             v.Print("X");
         },
         "Xbc                Z", ""},
        {"bottom",
         [](TVantrel &v) {
             v.Print("abc");
             v.CursorBottom();
             v.Print("X");
         },
         "abc", "X"},
        {"clear the cursor's line",
         [](TVantrel &v) {
             v.Print("top");
             v.CursorPosition(1, 2);
             v.Print("bottom");
             v.ClearCursorLine();
             v.Print("n");
         },
         "top", "n"},
        {"initialise",
         [](TVantrel &v) {
             // The state line is back to its default too: Initialize drops the scroll mode and the
             // mode as well as the text.
             v.Print("abc");
             v.SelectHorizontalScrollMode();
             v.SetMode('2');
             v.Initialize();
             v.Print("d");
         },
         "d", ""},
        {"vertical scroll",
         [](TVantrel &v) {
             // Moving down from the bottom line shifts "two" up and drops "one".
             v.SelectVerticalScrollMode();
             v.Print("one");
             v.CursorPosition(1, 2);
             v.Print("two");
             v.CursorDown();
             v.CursorMostLeft();
             v.Print("3");
         },
         "two", "3", "desplazamiento vertical"},
        {"horizontal scroll",
         [](TVantrel &v) {
             // 22 letters on 20 cells: A and B are pushed out on the left.
             v.SelectHorizontalScrollMode();
             v.Print("ABCDEFGHIJKLMNOPQRSTUV");
         },
         "CDEFGHIJKLMNOPQRSTUV", "", "desplazamiento horizontal"},
        {"back to overwrite",
         [](TVantrel &v) {
             v.SelectVerticalScrollMode();
             v.SelectOverwriteMode();
             v.CursorPosition(20, 2);
             v.Print("AB");
         },
         "B", "                   A"},
        {"self test", [](TVantrel &v) { v.SelfTest(); }, "     AUTOPRUEBA", "ÇüéâäàåçêëèïîìÄÅÉæÆô"},
        {"set the time", [](TVantrel &v) { v.DisplayTime(9, 5); }, "", "               09:05"},
        {"show the time it was given",
         [](TVantrel &v) {
             // Clearing the screen does not clear the clock, so the time comes back without being
             // sent again.
             v.DisplayTime(23, 59);
             v.Clear();
             v.DisplayTimeContinuously();
         },
         "", "               23:59"},
        {"blink", [](TVantrel &v) { v.Blink("\\05"); }, "", "", "sobrescribir · parpadeo 5"},
        {"set mode", [](TVantrel &v) { v.SetMode('3'); }, "", "", "sobrescribir · modo 3"},
        {"character set", [](TVantrel &v) { v.SelectCharacterSet('7'); }, "", "",
         "sobrescribir · juego 7"},
        {"unknown bytes are shown as hex",
         [](TVantrel &v) {
             // 1B followed by '!' is no command: only 1B is reported and '!' is printed. The bar
             // separates two runs of unknown bytes.
             v.Send(bytes({0x1B, '!', 0x01, 0x02}));
             v.Print("x");
         },
         "!x", "", "sobrescribir", "1B | 01 02"},
    };
    for (const ScreenCase &screenCase : cases) {
        SCOPED_TRACE(screenCase.name);
        // Starts each row with an empty screen and default modes, so rows do not depend on each
        // other.
        restart();
        screenCase.send(*vantrel);
        EXPECT_EQ(lines(), QStringList({cells(screenCase.top), cells(screenCase.bottom)}));
        EXPECT_EQ(simulator->LabelSimulador->fullText(),
                  QStringLiteral("Simulador en %1 · %2")
                      .arg(QString::fromStdString(simulator->devicePath()), screenCase.modes));
        EXPECT_EQ(simulator->LabelSinInterpretar->fullText(),
                  "Sin interpretar: " + screenCase.unknown);
    }
}

TEST_F(SimulatorTest, TakesMoreTextThanTheLineBuffersWithoutHangingTheWriter)
{
    start();
    // Far beyond the few kilobytes a pseudo-terminal holds: the window's thread writes it in
    // one call while the simulator reads alongside.
    vantrel->Print(std::string(40 * 1600, 'x') + "fin");
    // 64000 characters fill the 40 cells exactly 1600 times, so "fin" lands in the first three
    // cells and the x's of the last round stay in the rest.
    EXPECT_EQ(lines(), QStringList({cells("fin").replace(' ', 'x'), cells("").replace(' ', 'x')}));
}

TEST_F(SimulatorTest, UnderstandsTheCommandsOfDecIni)
{
    // Home gets two bytes here instead of one, and Clear ends in the byte that used to be home.
    // The hex digits may be in either case.
    start("[Commands]\r\nCursorHome=\\1F\\0B\r\nClear=\\0c\\0b\r\n[Display]\r\n"
          "OemCodePage=CP437\r\n");
    vantrel->Print("abc");
    vantrel->CursorHome();
    vantrel->Print("X");
    EXPECT_EQ(lines(), QStringList({cells("Xbc"), cells("")}));

    // The default home byte is no command any more.
    vantrel->Send(bytes({0x0B}));
    vantrel->Clear();
    // 9B is a cent sign in CP437 and an o with a stroke in CP850.
    vantrel->Print("¢ñ");
    EXPECT_EQ(lines(), QStringList({cells("¢ñ"), cells("")}));
    EXPECT_EQ(simulator->LabelSinInterpretar->fullText(), "Sin interpretar: 0B");
}

TEST_F(SimulatorTest, ACommandCutShortIsShownOnceTheLineIsQuiet)
{
    start();
    vantrel->Send(bytes({0x1F}));
    // settled() only says that the byte has arrived. 1F could still begin a longer command, so at
    // this point it is held back and not yet reported.
    const ScreenModel &screen = settled();
    EXPECT_TRUE(screen.isWaiting());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return simulator->LabelSinInterpretar->fullText() == "Sin interpretar: 1F"; }, 10000))
        << simulator->LabelSinInterpretar->fullText().toStdString();
}

TEST(ScreenModel, ACommandInPiecesIsOneCommand)
{
    const TESCCommands commands;
    ScreenModel screen(commands, "\x04\x01M<MODE>\x17");
    // 1F 24 is the start of a cursor command whose column and row come in the next piece. With 3
    // and 2 the z lands in the third cell of the second line, which is line(1), as lines count
    // from 0.
    screen.feed(bytes({0x1F, 0x24}));
    EXPECT_TRUE(screen.isWaiting());
    screen.feed(bytes({0x03, 0x02}));
    screen.feed("z");
    EXPECT_FALSE(screen.isWaiting());
    EXPECT_EQ(screen.line(1), "  z                 ");
    EXPECT_TRUE(screen.unknownBytes().empty());
}

TEST_F(SimulatorTest, AnotherProgramCanWriteToTheSimulatorOnceTheComponentLetsGo)
{
    start();
    const std::string path = simulator->devicePath();
    // Asking for a port that cannot be opened makes the component let go of the simulator's
    // terminal; releaseExclusive then lifts the lock that would refuse the second open.
    vantrel->Port = "COM9";
    vantrel->InitPort();
    simulator->releaseExclusive();

    TVantrel other(folder.paths());
    other.Port = path;
    other.InitPort();
    ASSERT_TRUE(other.PortHandle.isValid()) << folder.log().value_or("");
    // The second component adds to the same count, so lines() waits for its bytes too.
    other.setSendObserver([this](std::string_view data, bool) { written_ += data.size(); });
    other.Print("otro programa");
    EXPECT_EQ(lines(), QStringList({cells("otro programa"), cells("")}));
}

} // namespace
