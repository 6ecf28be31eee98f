/*
 * Drives a pole display over an exclusively held serial port. Command texts are decoded from
 * backslash notation into bytes, argument bytes are appended, and Send writes the result; Print
 * goes to Send too, but through a code page conversion instead. InitPort has to open the port
 * before anything can be written. Port and write failures are not returned to the caller: they go
 * to the log, and Send also tells the observer the outcome.
 */
#include "Vantrel.h"

#include "DisplayLog.h"
#include "SerialPort.h"
#include "VistaPaths.h"

#include "codepage/CodePage.h"

#include <INIReader.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace display {

#ifndef DISPLAY_OEM_CODEPAGE
#define DISPLAY_OEM_CODEPAGE "CP850"
#endif

namespace {

constexpr char iniFileName[] = "DEC.ini";
constexpr char logFileName[] = "display.log";
constexpr char modePlaceholder[] = "<MODE>";

// The control bytes stand in the mask as themselves, not in backslash notation, so decoding passes
// them through unchanged.
std::string defaultSetModeMask()
{
    return std::string("\x04\x01M") + modePlaceholder + "\x17";
}

// A 32-bit value has at most 10 digits, so the conversion cannot run out of room. to_chars writes
// no terminator; result.ptr marks the end.
std::string decimal(std::uint32_t value)
{
    char digits[16];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    return std::string(digits, result.ptr);
}

} // namespace

TVantrel::TVantrel() : TVantrel(GetVistaPaths()) {}

TVantrel::TVantrel(const TVistaPaths &paths)
    : m_commands(std::make_unique<TESCCommands>()), m_setModeMask(defaultSetModeMask()),
      m_oemCodePage(DISPLAY_OEM_CODEPAGE), m_iniPath(paths.dataFilePath(iniFileName)),
      m_logPath(paths.dataFilePath(logFileName))
{
    m_iniFile = std::make_unique<INIReader>(m_iniPath);
    // The command table gets a plain pointer to the reader that m_iniFile owns, and needs it set
    // before LoadFromIni.
    m_commands->IniFile = m_iniFile.get();
    m_commands->LoadFromIni();

    // An unknown code page in the file keeps the build's default: Print must always have a
    // conversion to work with.
    const std::string codePage = m_iniFile->Get("Display", "OemCodePage", m_oemCodePage);
    try {
        setOemCodePage(codePage);
    } catch (const std::invalid_argument &) {
    }
}

// Closing through closeExclusive also clears the terminal's exclusive mark, which the descriptor's
// own destructor would leave in place.
TVantrel::~TVantrel()
{
    SerialPort::closeExclusive(PortHandle);
}

// The check comes before the assignment, so a name rejected by an exception leaves the previous
// code page in use.
void TVantrel::setOemCodePage(const std::string &codePage)
{
    codepage::ensureKnown(codePage);
    m_oemCodePage = codePage;
}

void TVantrel::InitPort()
{
    // A port still held would refuse the new open (it is taken exclusively), so pressing
    // "Init Port" twice on one port would lose it; close it first.
    SerialPort::closeExclusive(PortHandle);
    // A port name that is no device gives an empty path, which openExclusive refuses. PortHandle
    // then stays closed, and later sends are logged as not open.
    const std::string device = SerialPort::devicePath(Port);
    if (SerialPort::openExclusive(device, PortHandle) != 0) {
        logFailure(VantrelMessages::openFailed);
        return;
    }
    // A port that cannot be configured is logged but stays open, so Send still writes to it.
    if (SerialPort::configure(PortHandle.get()) != 0)
        logFailure(VantrelMessages::configureFailed);
}

// The observer hears of every call, including those that wrote nothing, and before the failure is
// logged.
void TVantrel::Send(std::string_view data)
{
    const auto tell = [&](bool written) {
        if (m_sendObserver)
            m_sendObserver(data, written);
    };
    if (!PortHandle.isValid()) {
        tell(false);
        // What a write to the invalid handle would report.
        logFailure(VantrelMessages::notOpen, EBADF);
        return;
    }
    const int error = writeAll(PortHandle.get(), data);
    tell(error == 0);
    if (error != 0)
        logFailure(VantrelMessages::sendFailed, error);
}

// Reads at most four digits, so the result never exceeds 65535. Null, empty text or a first
// character that is no digit gives 0; "1G" gives 1.
int TVantrel::HexToInt(const char *digits)
{
    if (!digits)
        return 0;
    unsigned value = 0;
    const char *end = digits + strnlen(digits, 4);
    // from_chars stops at the first character that is no hexadecimal digit.
    if (std::from_chars(digits, end, value, 16).ec != std::errc())
        return 0;
    return static_cast<int>(value);
}

// Turns each backslash and the two places after it into one byte and copies the rest: "\1F\23"
// becomes the bytes 1F 23. A backslash at the very end gives a zero byte, and a literal backslash
// has to be written as "\5C".
std::string TVantrel::ASCIITOHEX(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // The two places after a backslash are consumed whether or not they hold digits.
        char digits[3] = {};
        const std::size_t taken = std::min<std::size_t>(2, length - i - 1);
        text.copy(digits, taken, i + 1);
        bytes += static_cast<char>(HexToInt(digits) & 0xFF);
        // Together with the loop's own step this passes all three places; after a cut-off escape
        // it lands beyond the end and the loop stops.
        i += 2;
    }
    return bytes;
}

std::string TVantrel::ConstructCommand(std::string_view text)
{
    return ASCIITOHEX(text);
}

// The text is not run through ConstructCommand, so a backslash in it does not start an escape.
void TVantrel::Print(std::string_view text)
{
    Send(codepage::fromUtf8(text, m_oemCodePage));
}

// The arguments are added after decoding. An argument byte of 5C, such as column 92, would
// otherwise be read as a backslash and swallow what follows.
void TVantrel::sendCommand(std::string_view commandText, std::string_view argumentBytes)
{
    std::string bytes = ConstructCommand(commandText);
    bytes += argumentBytes;
    Send(bytes);
}

void TVantrel::CursorRight()
{
    sendCommand(m_commands->CursorRight);
}

void TVantrel::CursorLeft()
{
    sendCommand(m_commands->CursorLeft);
}

void TVantrel::CursorUp()
{
    sendCommand(m_commands->CursorUp);
}

void TVantrel::CursorDown()
{
    sendCommand(m_commands->CursorDown);
}

void TVantrel::CursorMostRight()
{
    sendCommand(m_commands->CursorMostRight);
}

void TVantrel::CursorMostLeft()
{
    sendCommand(m_commands->CursorMostLeft);
}

void TVantrel::CursorHome()
{
    sendCommand(m_commands->CursorHome);
}

void TVantrel::CursorBottom()
{
    sendCommand(m_commands->CursorBottom);
}

void TVantrel::CursorPosition(std::uint32_t x, std::uint32_t y)
{
    // Only the low 8 bits are sent, so 256 becomes 0. The explicit length of 2 below keeps zero
    // bytes, which would end a C string.
    const char position[] = {static_cast<char>(x & 0xFF), static_cast<char>(y & 0xFF)};
    sendCommand(m_commands->CursorPosition, std::string_view(position, 2));
}

void TVantrel::Clear()
{
    sendCommand(m_commands->Clear);
}

void TVantrel::ClearCursorLine()
{
    sendCommand(m_commands->ClearCursorLine);
}

void TVantrel::Blink(std::string_view t)
{
    // The blink parameter is written in the escape notation, so it is decoded with the
    // command.
    sendCommand(m_commands->Blink + std::string(t));
}

void TVantrel::Initialize()
{
    sendCommand(m_commands->Initialize);
}

void TVantrel::SelectOverwriteMode()
{
    sendCommand(m_commands->SelectOverwriteMode);
}

void TVantrel::SelectVerticalScrollMode()
{
    sendCommand(m_commands->SelectVerticalScrollMode);
}

void TVantrel::SelectHorizontalScrollMode()
{
    sendCommand(m_commands->SelectHorizontalScrollMode);
}

void TVantrel::SelfTest()
{
    sendCommand(m_commands->SelfTest);
}

// A time out of range sends nothing. Hour and minute go out as binary values, not digits: 9:05 is
// the bytes 09 05.
void TVantrel::DisplayTime(std::uint16_t h, std::uint16_t m)
{
    if (h > 23 || m > 59)
        return;
    const char time[] = {static_cast<char>(h), static_cast<char>(m)};
    sendCommand(m_commands->DisplayTime, std::string_view(time, 2));
}

void TVantrel::DisplayTimeContinuously()
{
    sendCommand(m_commands->DisplayTimeContinuously);
}

void TVantrel::SetMode(char c)
{
    // Each piece of the mask is decoded on its own and the mode character goes between the
    // pieces raw, the same as any other argument byte.
    const std::string_view mask = m_setModeMask;
    const std::string_view placeholder = modePlaceholder;
    std::string bytes;
    std::size_t start = 0;
    // With the default mask and mode '1' the bytes are 04 01 4D 31 17. A mask holding the
    // placeholder several times gets the character at each; one without it is sent whole and c is
    // unused.
    for (std::size_t found; (found = mask.find(placeholder, start)) != std::string_view::npos;
         start = found + placeholder.size()) {
        bytes += ConstructCommand(mask.substr(start, found - start));
        bytes += c;
    }
    bytes += ConstructCommand(mask.substr(start));
    Send(bytes);
}

void TVantrel::SelectCharacterSet(char c)
{
    const char argument[] = {c, '\x0F'};
    // This command is fixed here instead of coming from m_commands. The escape takes just "04", so
    // character set '1' sends 04 01 49 31 0F.
    sendCommand("\\04\x01I", std::string_view(argument, 2));
}

void TVantrel::TurnAnunciatorONOFF(std::uint32_t a, std::uint32_t b)
{
    if (a >= RowCount || b >= ColCount)
        return;
    // The numbers go out as decimal digits. They can be joined before decoding because an escape
    // takes exactly two places: a = 1 and b = 5, when in range, send 1F 23 31 35.
    sendCommand("\\1F\\23" + decimal(a) + decimal(b));
}

void TVantrel::logFailure(std::string_view message, std::optional<int> code)
{
    DisplayLog::append(m_logPath,
                       DisplayLog::formatLine(std::chrono::system_clock::now(), message, code));
}

} // namespace display
