/*
 * Drives a TVantrel over a pseudo-terminal and compares what it sends, as hex, and what it logs
 * with expected values. One fixture opens the port in SetUp, so its tests begin with a working
 * port; the other builds the component without opening anything, for the error paths. Each test
 * has its own data folder, which holds both the DEC.ini a component reads and the display.log it
 * writes. The tests at the end need no component: they check how SerialPort maps names to device
 * paths and lists the devices under a folder.
 */
#include "Vantrel.h"
#include "DisplayError.h"
#include "Fixtures.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

using namespace display;

using test::bytes;
using test::hex;
using test::logLines;
using test::withoutTimeStamp;

namespace {

// The accented letter is the single byte 0xE1, not a UTF-8 pair, so the log is compared byte for
// byte. The space after it ends the hex escape.
const std::string notOpenLine = "Error, el puerto no est\xE1 abierto | 9\r\n";
const std::string openFailedLine = "Error abriendo puerto\r\n";

// A component on its own data folder, holding the slave side of a pseudo-terminal.
class DisplayOnPty : public ::testing::Test
{
protected:
    void SetUp() override { open(); }

    // Made again, so that a "DEC.ini" written by the test is read.
    void open()
    {
        // The assignment destroys the previous component, and so releases its port, before
        // InitPort runs below. If the old one were still alive, its hold on the terminal would
        // make the new open fail.
        vantrel = std::make_unique<TVantrel>(folder.paths());
        vantrel->Port = pty.slavePath();
        vantrel->InitPort();
        // A fatal failure leaves only this function. From SetUp it also keeps the test body from
        // running, but a test that calls open() itself would carry on.
        ASSERT_TRUE(vantrel->PortHandle.isValid()) << folder.log().value_or("");
    }

    // Returns hex, so control bytes stay readable in a failure message; the expected side must go
    // through hex() too. An empty result means the action sent nothing.
    std::string sent(const std::function<void(TVantrel &)> &action)
    {
        return hex(test::sentBy(*vantrel, pty, [&] { action(*vantrel); }));
    }

    // Members are destroyed in reverse order: the component lets go of the port while the terminal
    // and the folder still exist.
    test::DataFolder folder;
    test::Pty pty;
    std::unique_ptr<TVantrel> vantrel;
};

struct CommandCase
{
    const char *name;
    std::function<void(TVantrel &)> action;
    // Raw bytes, converted to hex only when compared. Empty means that nothing may be sent.
    std::string bytes;
};

TEST_F(DisplayOnPty, EveryCommandSendsItsDefaultBytes)
{
    // Number arguments follow the command as one raw byte each, keeping the low eight bits: 20
    // becomes 0x14, 0x101 becomes 0x01 and 0x1FF becomes 0xFF. TurnAnunciatorONOFF differs and
    // writes decimal digits, so (1, 19) ends in the characters 1, 1, 9. Blink takes escape text,
    // where a backslash and 32 make the byte 0x32.
    const CommandCase cases[] = {
        {"CursorRight", [](TVantrel &v) { v.CursorRight(); }, bytes({0x09})},
        {"CursorLeft", [](TVantrel &v) { v.CursorLeft(); }, bytes({0x08})},
        {"CursorUp", [](TVantrel &v) { v.CursorUp(); }, bytes({0x1F, 0x0A})},
        {"CursorDown", [](TVantrel &v) { v.CursorDown(); }, bytes({0x0A})},
        {"CursorMostRight", [](TVantrel &v) { v.CursorMostRight(); }, bytes({0x1F, 0x0D})},
        {"CursorMostLeft", [](TVantrel &v) { v.CursorMostLeft(); }, bytes({0x0D})},
        {"CursorHome", [](TVantrel &v) { v.CursorHome(); }, bytes({0x0B})},
        {"CursorBottom", [](TVantrel &v) { v.CursorBottom(); }, bytes({0x1F, 0x42})},
        {"CursorPosition 20 2", [](TVantrel &v) { v.CursorPosition(20, 2); },
         bytes({0x1F, 0x24, 0x14, 0x02})},
        {"CursorPosition low bits", [](TVantrel &v) { v.CursorPosition(0x101, 0x1FF); },
         bytes({0x1F, 0x24, 0x01, 0xFF})},
        {"Clear", [](TVantrel &v) { v.Clear(); }, bytes({0x0C})},
        {"ClearCursorLine", [](TVantrel &v) { v.ClearCursorLine(); }, bytes({0x18})},
        {"Blink", [](TVantrel &v) { v.Blink("\\32"); }, bytes({0x1F, 0x45, 0x32})},
        {"Initialize", [](TVantrel &v) { v.Initialize(); }, bytes({0x1B, 0x40})},
        {"SelectOverwriteMode", [](TVantrel &v) { v.SelectOverwriteMode(); }, bytes({0x1F, 0x01})},
        {"SelectVerticalScrollMode", [](TVantrel &v) { v.SelectVerticalScrollMode(); },
         bytes({0x1F, 0x02})},
        {"SelectHorizontalScrollMode", [](TVantrel &v) { v.SelectHorizontalScrollMode(); },
         bytes({0x1F, 0x03})},
        {"SelfTest", [](TVantrel &v) { v.SelfTest(); }, bytes({0x1F, 0x40})},
        {"DisplayTime 23 59", [](TVantrel &v) { v.DisplayTime(23, 59); },
         bytes({0x1F, 0x54, 0x17, 0x3B})},
        {"DisplayTime 0 0", [](TVantrel &v) { v.DisplayTime(0, 0); },
         bytes({0x1F, 0x54, 0x00, 0x00})},
        {"DisplayTimeContinuously", [](TVantrel &v) { v.DisplayTimeContinuously(); },
         bytes({0x1F, 0x55})},
        {"SetMode 1", [](TVantrel &v) { v.SetMode('1'); }, bytes({0x04, 0x01, 0x4D, 0x31, 0x17})},
        {"SelectCharacterSet 7", [](TVantrel &v) { v.SelectCharacterSet('7'); },
         bytes({0x04, 0x01, 0x49, 0x37, 0x0F})},
        {"TurnAnunciatorONOFF 1 19", [](TVantrel &v) { v.TurnAnunciatorONOFF(1, 19); },
         bytes({0x1F, 0x23, '1', '1', '9'})},
        {"TurnAnunciatorONOFF 0 0", [](TVantrel &v) { v.TurnAnunciatorONOFF(0, 0); },
         bytes({0x1F, 0x23, '0', '0'})},
        // Out of bounds: nothing goes out.
        {"DisplayTime 24 0", [](TVantrel &v) { v.DisplayTime(24, 0); }, ""},
        {"DisplayTime 0 60", [](TVantrel &v) { v.DisplayTime(0, 60); }, ""},
        {"TurnAnunciatorONOFF 2 0", [](TVantrel &v) { v.TurnAnunciatorONOFF(2, 0); }, ""},
        {"TurnAnunciatorONOFF 0 20", [](TVantrel &v) { v.TurnAnunciatorONOFF(0, 20); }, ""},
        // An argument byte is a value even when it is a backslash.
        {"CursorPosition backslash", [](TVantrel &v) { v.CursorPosition(0x5C, 1); },
         bytes({0x1F, 0x24, 0x5C, 0x01})},
        {"SetMode backslash", [](TVantrel &v) { v.SetMode('\\'); },
         bytes({0x04, 0x01, 0x4D, 0x5C, 0x17})},
        {"SelectCharacterSet backslash", [](TVantrel &v) { v.SelectCharacterSet('\\'); },
         bytes({0x04, 0x01, 0x49, 0x5C, 0x0F})},
        {"Send",
         [](TVantrel &v) {
             // Send takes bytes as they are: the zero does not end the text and 0x5C does not
             // start an escape.
             v.Send(bytes({0x00, 0x5C, 0xFF}));
         },
         bytes({0x00, 0x5C, 0xFF})},
        {"Send nothing", [](TVantrel &v) { v.Send(""); }, ""},
    };
    // All rows share one open port, and a mismatch does not stop the loop, so one run reports
    // every wrong command by name.
    for (const auto &[name, action, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sent(action), hex(expected));
    }
    // Refused arguments and an empty Send are silent: they leave no log behind, just like the
    // successful commands.
    EXPECT_EQ(folder.log(), std::nullopt);
}

TEST_F(DisplayOnPty, AnnunciatorBoundsFollowTheDisplaySize)
{
    // The limits are taken from these fields at the time of the call, so changing them after the
    // port is open is enough. Counting starts at 0: with 4 rows and 40 columns, (3, 39) is the
    // last accepted pair and row 4 sends nothing. With the default size, row 2 is already refused.
    vantrel->RowCount = 4;
    vantrel->ColCount = 40;
    EXPECT_EQ(sent([](TVantrel &v) { v.TurnAnunciatorONOFF(3, 39); }),
              hex(bytes({0x1F, 0x23, '3', '3', '9'})));
    EXPECT_EQ(sent([](TVantrel &v) { v.TurnAnunciatorONOFF(4, 0); }), hex(""));
}

TEST_F(DisplayOnPty, SetModeFillsEveryPlaceholderOfItsMask)
{
    // The default mask reads back with its control bytes already decoded, whereas the setter below
    // is given backslash text.
    EXPECT_EQ(vantrel->SetModeMask(), "\x04\x01M<MODE>\x17");
    // With mode 3 the first mask gives 1B 33 78 33, as both placeholders are filled. An escape
    // takes exactly two places, so the Z after 1B stands for itself. The placeholder is
    // case-sensitive, and a mask without one is sent unchanged.
    const std::pair<const char *, std::string> cases[] = {
        {"\\1B<MODE>x<MODE>", bytes({0x1B, '3', 'x', '3'})},
        {"\\1BZ", bytes({0x1B, 'Z'})},
        {"<mode>", "<mode>"},
        {"", ""},
    };
    for (const auto &[mask, expected] : cases) {
        SCOPED_TRACE(mask);
        vantrel->SetSetModeMask(mask);
        EXPECT_EQ(sent([](TVantrel &v) { v.SetMode('3'); }), hex(expected));
    }
}

TEST_F(DisplayOnPty, PrintConvertsToTheDisplayCodePageWithoutDecoding)
{
    EXPECT_EQ(vantrel->oemCodePage(), "CP850");
    // Print sends a backslash as an ordinary character, so the first row goes out as six
    // characters. The others start as UTF-8: a two-byte letter becomes one code page byte, while a
    // character the page lacks, or a cut-off sequence such as a lone 0xC3, becomes one question
    // mark.
    const std::pair<const char *, std::string> cases[] = {
        {"\\1B\\40", "\\1B\\40"},
        {"Hola", "Hola"},
        {"ñÑ", bytes({0xA4, 0xA5})},
        {"Ø", bytes({0x9D})},
        {"a€b", "a?b"},
        {"\xC3", "?"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sent([&](TVantrel &v) { v.Print(text); }), hex(expected));
    }

    // CP437 has the same byte for ñ as CP850 but no Ø, which shows that the new page is really in
    // use.
    vantrel->setOemCodePage("CP437");
    EXPECT_EQ(sent([](TVantrel &v) { v.Print("ñØ"); }), hex(bytes({0xA4, '?'})));
    // An unknown page throws before anything changes, so the page set earlier stays in force.
    EXPECT_THROW(vantrel->setOemCodePage("NO-SUCH-PAGE"), std::invalid_argument);
    EXPECT_EQ(vantrel->oemCodePage(), "CP437");
}

TEST_F(DisplayOnPty, CommandsAndCodePageComeFromDecIni)
{
    // The lower-case key and hex digits are deliberate: both must be accepted. CursorRight is left
    // out, so it has to keep its default.
    folder.writeFile("DEC.ini", "[Commands]\n"
                                "CursorHome=\\1F\\0B\n"
                                "Clear=\\0C\\0B\n"
                                "initialize=\\1b\\40\n"
                                "CursorPosition=\\1b\\6c\n"
                                "SelfTest=\n"
                                "[Display]\n"
                                "OemCodePage=CP437\n");
    open();
    EXPECT_EQ(vantrel->iniFilePath(), folder.filePath("DEC.ini"));
    EXPECT_EQ(sent([](TVantrel &v) { v.CursorHome(); }), hex(bytes({0x1F, 0x0B})));
    EXPECT_EQ(sent([](TVantrel &v) { v.Clear(); }), hex(bytes({0x0C, 0x0B})));
    EXPECT_EQ(sent([](TVantrel &v) { v.Initialize(); }), hex(bytes({0x1B, 0x40})));
    // The entry replaces only the bytes in front of the arguments; 3 and 1 still follow as 0x03
    // and 0x01.
    EXPECT_EQ(sent([](TVantrel &v) { v.CursorPosition(3, 1); }),
              hex(bytes({0x1B, 0x6C, 0x03, 0x01})));
    // An empty entry writes zero bytes, which is a success: nothing is logged.
    EXPECT_EQ(sent([](TVantrel &v) { v.SelfTest(); }), hex(""));
    EXPECT_EQ(sent([](TVantrel &v) { v.CursorRight(); }), hex(bytes({0x09})));
    EXPECT_EQ(vantrel->oemCodePage(), "CP437");
    EXPECT_EQ(folder.log(), std::nullopt);
}

TEST_F(DisplayOnPty, DecIniWithoutItsSectionKeepsTheDefaults)
{
    // Neither setting may take effect. The unknown page makes setOemCodePage throw, but from the
    // file it is passed over and the component is still built; Clear counts only under [Commands].
    folder.writeFile("DEC.ini", "[Display]\nOemCodePage=NO-SUCH-PAGE\n[Other]\nClear=\\00\n");
    open();
    EXPECT_EQ(sent([](TVantrel &v) { v.Clear(); }), hex(bytes({0x0C})));
    EXPECT_EQ(vantrel->oemCodePage(), "CP850");
}

TEST_F(DisplayOnPty, InitPortAgainOnTheSamePortKeepsWorking)
{
    // The component must give up its own hold before opening again, or it would be refused like
    // the second component in the next test.
    vantrel->InitPort();
    ASSERT_TRUE(vantrel->PortHandle.isValid());
    EXPECT_EQ(sent([](TVantrel &v) { v.Clear(); }), hex(bytes({0x0C})));
    EXPECT_EQ(folder.log(), std::nullopt);
}

TEST_F(DisplayOnPty, APortHeldByAnotherComponentCannotBeOpened)
{
    TVantrel other(folder.paths());
    other.Port = pty.slavePath();
    other.InitPort();
    EXPECT_FALSE(other.PortHandle.isValid());
    ASSERT_TRUE(folder.log().has_value());
    // Both components log to the same folder, so a single line shows that only the refused open
    // was reported.
    const auto lines = logLines(*folder.log());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(withoutTimeStamp(lines[0]), openFailedLine);
    // The holder is not disturbed: root's open passes the exclusive mark and only the flock
    // stops it, and its failure must not clear the holder's mark.
    EXPECT_TRUE(pty.exclusive());
    EXPECT_EQ(sent([](TVantrel &v) { v.Clear(); }), hex(bytes({0x0C})));
}

TEST_F(DisplayOnPty, EveryWayOfLettingGoOfThePortEndsItsExclusiveMark)
{
    // Only root may open a terminal marked exclusive, and the mark lives as long as the
    // terminal stays open anywhere (here: the test's own slave descriptor).
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"a failed open of another port",
         [&] {
             // InitPort gives up the port held before even though the new one does not open.
             vantrel->Port = "/no/such/tty";
             vantrel->InitPort();
         }},
        {"the component's end", [&] { vantrel.reset(); }},
    };
    for (const auto &[way, letGo] : ways) {
        // Each round needs a fresh component, since the previous way left the port closed or the
        // pointer null.
        open();
        EXPECT_TRUE(pty.exclusive()) << way;
        letGo();
        EXPECT_FALSE(pty.exclusive()) << way;
    }
    // Init Port again on the same port holds it again.
    open();
    vantrel->InitPort();
    EXPECT_TRUE(pty.exclusive());
}

TEST_F(DisplayOnPty, AFailedWriteIsLoggedWithItsErrorCode)
{
    // With the master side closed, a write to the slave fails with EIO, which is 5 on Linux and
    // ends the expected line.
    pty.closeMaster();
    vantrel->Clear();
    // A failed write is only logged: it does not throw, and the port stays open.
    EXPECT_TRUE(vantrel->PortHandle.isValid());
    ASSERT_TRUE(folder.log().has_value());
    const auto lines = logLines(*folder.log());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(withoutTimeStamp(lines[0]), "Error enviando datos al puerto | 5\r\n");
}

// A component whose port never opened.
class DisplayWithoutPort : public ::testing::Test
{
protected:
    // Drops the time stamps, so that lines can be compared with the constants above. A log that
    // does not exist counts as empty.
    std::vector<std::string> lines()
    {
        std::vector<std::string> result;
        for (const auto &line : logLines(folder.log().value_or("")))
            result.push_back(withoutTimeStamp(line));
        return result;
    }

    // Must stay declared before the component, whose initializer calls folder.paths().
    test::DataFolder folder;
    TVantrel vantrel{folder.paths()};
};

TEST_F(DisplayWithoutPort, SendingBeforeInitPortLogsThatThePortIsNotOpen)
{
    EXPECT_EQ(vantrel.logFilePath(), folder.filePath("display.log"));
    // Building the component does not create the log; the first failure does.
    EXPECT_EQ(folder.log(), std::nullopt);
    vantrel.Clear();
    EXPECT_EQ(lines(), std::vector<std::string>{notOpenLine});
}

TEST_F(DisplayWithoutPort, EveryKindOfSendLogsOneLine)
{
    // Send with an empty text is included because the port is checked even when there is nothing
    // to write.
    const std::function<void(TVantrel &)> actions[] = {
        [](TVantrel &v) { v.Send(""); },
        [](TVantrel &v) { v.Print("hola"); },
        [](TVantrel &v) { v.SetMode('1'); },
        [](TVantrel &v) { v.SelectCharacterSet('7'); },
        [](TVantrel &v) { v.CursorPosition(1, 1); },
        [](TVantrel &v) { v.TurnAnunciatorONOFF(0, 0); },
    };
    for (const auto &action : actions)
        action(vantrel);
    // Six actions give six equal lines. A command that sent its prefix and arguments separately
    // would log more than one.
    EXPECT_EQ(lines(), std::vector<std::string>(std::size(actions), notOpenLine));
}

TEST_F(DisplayWithoutPort, AFailedOpenIsLoggedAndLeavesThePortClosed)
{
    // These fail for different reasons: a missing device, a COM name without a number, a name that
    // is neither COM nor a path, an empty name, and a file that exists but is not a terminal.
    const char *unknownPorts[] = {"/no/such/tty", "COM", "LPT1", "", "/dev/null"};
    for (const char *port : unknownPorts) {
        vantrel.Port = port;
        vantrel.InitPort();
        EXPECT_FALSE(vantrel.PortHandle.isValid()) << port;
    }
    vantrel.Clear();
    // Five failed opens come first, in order, and then the one line from Clear, which finds no
    // port left open.
    std::vector<std::string> expected(std::size(unknownPorts), openFailedLine);
    expected.push_back(notOpenLine);
    EXPECT_EQ(lines(), expected);
}

TEST_F(DisplayWithoutPort, AFailedOpenReleasesThePortHeldBefore)
{
    test::Pty pty;
    vantrel.Port = pty.slavePath();
    vantrel.InitPort();
    ASSERT_TRUE(vantrel.PortHandle.isValid());
    vantrel.Port = "/no/such/tty";
    vantrel.InitPort();
    EXPECT_FALSE(vantrel.PortHandle.isValid());

    // A second component can open the terminal only if the first has dropped its lock as well as
    // its handle.
    TVantrel other(folder.paths());
    other.Port = pty.slavePath();
    other.InitPort();
    EXPECT_TRUE(other.PortHandle.isValid());
}

TEST_F(DisplayWithoutPort, TheLogKeepsItsLinesAndGainsOne)
{
    // The second line has no time stamp: existing text must be kept whatever its form.
    const std::string earlier = "01/02/2003 04:05:06 | earlier\r\nfree text by hand\r\n";
    folder.writeFile("display.log", earlier);
    vantrel.Clear();
    const std::string log = folder.log().value_or("");
    // Fatal on purpose: on a log shorter than the earlier text, the substr below would throw.
    ASSERT_EQ(log.substr(0, earlier.size()), earlier);
    EXPECT_EQ(withoutTimeStamp(log.substr(earlier.size())), notOpenLine);
}

TEST_F(DisplayWithoutPort, ALastLineWithoutItsEndIsEndedFirst)
{
    // Without a line break added first, the new entry would join this text and only one line would
    // be counted.
    folder.writeFile("display.log", "edited by hand");
    vantrel.Clear();
    const auto all = logLines(folder.log().value_or(""));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], "edited by hand\r\n");
    EXPECT_EQ(withoutTimeStamp(all[1]), notOpenLine);
}

TEST_F(DisplayWithoutPort, ALogThatCannotBeWrittenReachesTheCaller)
{
    // A folder in the log's place makes writing fail even for root, whom file permissions would
    // not stop.
    std::filesystem::create_directory(folder.filePath("display.log"));
    EXPECT_THROW(vantrel.Clear(), DisplayError);
    EXPECT_THROW(vantrel.InitPort(), DisplayError);
}

TEST(SerialPortNames, ComNamesMapToSerialDevicesAndPathsStayAsGiven)
{
    // COM numbers start at 1 and ttyS numbers at 0, so COM10 gives ttyS9. The prefix may be in
    // lower case, but only digits may follow it. An empty result means the name is not accepted,
    // as with ttyS0 without its folder.
    const std::pair<const char *, const char *> cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM4", "/dev/ttyS3"},
        {"com2", "/dev/ttyS1"},
        {"COM10", "/dev/ttyS9"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/7", "/dev/pts/7"},
        {"COM0", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"COM-1", ""},
        {"ttyS0", ""},
        {"", ""},
    };
    for (const auto &[name, device] : cases)
        EXPECT_EQ(SerialPort::devicePath(name), device) << name;
}

TEST(SerialPortNames, DevicesPresentAreListedByKindAndNumber)
{
    test::DataFolder folder;
    const std::filesystem::path dev = folder.filePath("dev");
    std::filesystem::create_directories(dev / "serial" / "by-id");
    // Created out of order, with names to be left out: ttyS0, tty0, and ttyUSB without a number.
    // Plain files are enough, as the listing goes by name.
    for (const char *name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSBx", "ttyUSB", "tty0",
                             "serial/by-id/usb-B-port0", "serial/by-id/usb-A-port0"})
        std::ofstream(dev / name).put('\n');

    const std::string root = dev.string();
    // Numbers sort by value, so 2 comes before 10, which sorting as text would reverse. USB ports
    // come first, then ACM, then the by-id names in alphabetical order.
    const std::vector<std::string> expected = {
        root + "/ttyUSB2", root + "/ttyUSB10", root + "/ttyACM0",
        root + "/serial/by-id/usb-A-port0", root + "/serial/by-id/usb-B-port0"};
    EXPECT_EQ(SerialPort::listDevices(root), expected);
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(SerialPort::listDevices(folder.filePath("missing")).empty());
}

} // namespace
