#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace display {

class TESCCommands;

// The screen of a simulated pole display: what a real one shows after receiving a stream of
// bytes. Bytes are matched against the same command texts the display component sends, so
// a command table with overrides changes what the screen understands too. Characters are
// kept as the display's 8-bit code page bytes; converting them for showing is up to the
// caller.
class ScreenModel
{
public:
    enum class ScrollMode
    {
        Overwrite,
        VerticalScroll,
        HorizontalScroll
    };

    // The table and the set-mode mask are copied; they need not outlive the model.
    ScreenModel(const TESCCommands &commands, std::string_view setModeMask,
                std::size_t columns = 20, std::size_t rows = 2);

    // Interprets bytes as they arrive. A command cut off at the end waits for the rest.
    void feed(std::string_view bytes);
    // Gives up waiting: the start of a command that never completed counts as unknown.
    void flush();
    bool isWaiting() const { return !m_pending.empty(); }

    std::size_t columns() const { return m_columns; }
    std::size_t rows() const { return m_lines.size(); }
    // One line of the screen, `columns()` bytes, blanks where nothing is written.
    const std::string &line(std::size_t row) const { return m_lines.at(row); }
    std::size_t cursorColumn() const { return m_column; }
    std::size_t cursorRow() const { return m_row; }

    ScrollMode scrollMode() const { return m_scrollMode; }
    // The blink parameter last given; 0 is steady.
    unsigned char blink() const { return m_blink; }
    std::optional<char> mode() const { return m_mode; }
    std::optional<char> characterSet() const { return m_characterSet; }

    // Runs of bytes that matched no command and are no character, oldest first, each in
    // hexadecimal ("1F 99"); only the latest few are kept.
    const std::deque<std::string> &unknownBytes() const { return m_unknown; }
    // Every byte fed so far, whether interpreted or not.
    std::size_t bytesReceived() const { return m_received; }

private:
    enum class Action
    {
        CursorRight,
        CursorLeft,
        CursorUp,
        CursorDown,
        CursorMostRight,
        CursorMostLeft,
        CursorHome,
        CursorBottom,
        CursorPosition,
        Clear,
        ClearCursorLine,
        Blink,
        Initialize,
        SelectOverwriteMode,
        SelectVerticalScrollMode,
        SelectHorizontalScrollMode,
        SelfTest,
        DisplayTime,
        DisplayTimeContinuously,
        SetMode,
        SelectCharacterSet,
    };
    // A command's bytes; -1 stands for an argument byte, which matches any value.
    struct Pattern
    {
        Action action;
        std::vector<int> bytes;
    };
    enum class Match
    {
        None,
        Partial,
        Full
    };

    void addPattern(Action action, std::string_view fixedBytes, std::size_t argumentCount = 0);
    void addSetModePattern(std::string_view mask);
    static Match match(const Pattern &pattern, std::string_view input);
    // Interprets what it can of m_pending; with `final`, nothing is left waiting.
    void interpret(bool final);
    void apply(Action action, std::string_view arguments);
    void put(unsigned char byte);
    void addUnknown(unsigned char byte);
    void lineDown();
    void lineUp();
    void clearScreen();
    void showClock();

    std::vector<Pattern> m_patterns;
    std::size_t m_columns;
    std::vector<std::string> m_lines;
    std::size_t m_column = 0;
    std::size_t m_row = 0;
    // In horizontal scroll mode a character written in the last column leaves the cursor
    // there; the next one shifts the line left.
    bool m_lineFull = false;
    ScrollMode m_scrollMode = ScrollMode::Overwrite;
    unsigned char m_blink = 0;
    std::optional<char> m_mode;
    std::optional<char> m_characterSet;
    int m_clockHour = 0;
    int m_clockMinute = 0;
    std::string m_pending;
    std::deque<std::string> m_unknown;
    bool m_unknownRunOpen = false;
    std::size_t m_received = 0;
};

} // namespace display
