#pragma once

#include "ESCCommands.h"
#include "UniqueFd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class INIReader;

namespace display {

class TVistaPaths;

// Failure texts of the serial link, as written to "display.log" and shown by the window.
namespace VantrelMessages {
inline constexpr char openFailed[] = "Error abriendo puerto";
inline constexpr char configureFailed[] = "Error configurando puerto";
inline constexpr char notOpen[] = "Error, el puerto no está abierto";
inline constexpr char sendFailed[] = "Error enviando datos al puerto";
} // namespace VantrelMessages

// Drives a customer pole display on a serial port. Nothing here is shown to the user: a
// failure of the link is written to "display.log" and the call returns normally, so a
// caller cannot tell whether a command reached the display. Only a log file that cannot be
// written throws (DisplayError).
class TVantrel
{
public:
    // Takes its folders from the program's GetVistaPaths().
    TVantrel();
    // Reads "DEC.ini" and logs to "display.log" in the data folder of `paths`, which need
    // not outlive the component.
    explicit TVantrel(const TVistaPaths &paths);
    ~TVantrel();

    TVantrel(const TVantrel &) = delete;
    TVantrel &operator=(const TVantrel &) = delete;

    // The open port, or -1 while none is open.
    UniqueFd PortHandle;
    // Port name: "COM1" to "COM4", or a device path such as "/dev/ttyUSB0".
    std::string Port;
    std::uint32_t ColCount = 20;
    std::uint32_t RowCount = 2;

    const TESCCommands &Commands() const { return *m_commands; }
    const std::string &SetModeMask() const { return m_setModeMask; }
    void SetSetModeMask(std::string mask) { m_setModeMask = std::move(mask); }

    // The code page Print converts to: the build's default unless "DEC.ini" names another
    // in [Display] OemCodePage. Throws std::invalid_argument for a code page iconv lacks.
    const std::string &oemCodePage() const { return m_oemCodePage; }
    void setOemCodePage(const std::string &codePage);

    const std::string &iniFilePath() const { return m_iniPath; }
    const std::string &logFilePath() const { return m_logPath; }

    // Closes the port held, if any, then opens and configures the one named by Port. A
    // failed open leaves the component not open; a failed configuration leaves it open.
    void InitPort();
    // Writes the bytes unchanged and in order.
    void Send(std::string_view data);

    // Told of every byte string Send handles: the bytes, and whether they reached the port.
    using SendObserver = std::function<void(std::string_view bytes, bool written)>;
    void setSendObserver(SendObserver observer) { m_sendObserver = std::move(observer); }

    static std::string ASCIITOHEX(std::string_view text);
    static int HexToInt(const char *digits);
    static std::string ConstructCommand(std::string_view text);

    // Sends UTF-8 text converted to the OEM code page, without escape decoding.
    void Print(std::string_view text);

    void CursorRight();
    void CursorLeft();
    void CursorUp();
    void CursorDown();
    void CursorMostRight();
    void CursorMostLeft();
    void CursorHome();
    void CursorBottom();
    void CursorPosition(std::uint32_t x, std::uint32_t y);
    void Clear();
    void ClearCursorLine();
    void Blink(std::string_view t);
    void Initialize();
    void SelectOverwriteMode();
    void SelectVerticalScrollMode();
    void SelectHorizontalScrollMode();
    void SelfTest();
    void DisplayTime(std::uint16_t h, std::uint16_t m);
    void DisplayTimeContinuously();
    void SetMode(char c);
    void SelectCharacterSet(char c);
    void TurnAnunciatorONOFF(std::uint32_t a, std::uint32_t b);

private:
    // Argument bytes follow the decoded command raw: a value such as 0x5C is a value, not
    // the start of an escape.
    void sendCommand(std::string_view commandText, std::string_view argumentBytes = {});
    void logFailure(std::string_view message, std::optional<int> code = std::nullopt);

    std::unique_ptr<INIReader> m_iniFile;
    std::unique_ptr<TESCCommands> m_commands;
    std::string m_setModeMask;
    std::string m_oemCodePage;
    std::string m_iniPath;
    std::string m_logPath;
    SendObserver m_sendObserver;
};

} // namespace display
