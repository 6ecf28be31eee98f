/*
 * Keeps the picture a text display would show by interpreting the bytes sent to it. feed appends
 * to a pending buffer, and interpret works through it from the front: a matched pattern goes to
 * apply, a printable byte to put, and an unmatched control byte to the list of unknown runs. The
 * constructor builds the patterns from the command texts, with -1 standing for an argument byte.
 * An incomplete command stays pending until more bytes come or flush settles it.
 */
#include "ScreenModel.h"

#include "ESCCommands.h"
#include "HexText.h"
#include "Vantrel.h"

#include <algorithm>
#include <cstdio>

namespace display {

namespace {

constexpr std::size_t keptUnknownRuns = 8;
constexpr char modePlaceholder[] = "<MODE>";
// What the display shows for its self test: a title and a run of the code page's accented
// letters, so that a wrong character set is seen at once.
constexpr char selfTestTitle[] = "AUTOPRUEBA";
constexpr unsigned char selfTestFirstCharacter = 0x80;

// Bytes from 0x80 up count as text, since the accented letters of the code page lie there.
bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

// A size of zero becomes one, so a last column and a last row exist everywhere below. m_lines is
// sized from m_columns, so m_columns must be declared first in the class.
ScreenModel::ScreenModel(const TESCCommands &commands, std::string_view setModeMask,
                         std::size_t columns, std::size_t rows)
    : m_columns(std::max<std::size_t>(columns, 1)),
      m_lines(std::max<std::size_t>(rows, 1), std::string(m_columns, ' '))
{
    const auto decoded = [](const std::string &text) { return TVantrel::ConstructCommand(text); };
    addPattern(Action::CursorRight, decoded(commands.CursorRight));
    addPattern(Action::CursorLeft, decoded(commands.CursorLeft));
    addPattern(Action::CursorUp, decoded(commands.CursorUp));
    addPattern(Action::CursorDown, decoded(commands.CursorDown));
    addPattern(Action::CursorMostRight, decoded(commands.CursorMostRight));
    addPattern(Action::CursorMostLeft, decoded(commands.CursorMostLeft));
    addPattern(Action::CursorHome, decoded(commands.CursorHome));
    addPattern(Action::CursorBottom, decoded(commands.CursorBottom));
    addPattern(Action::CursorPosition, decoded(commands.CursorPosition), 2);
    addPattern(Action::Clear, decoded(commands.Clear));
    addPattern(Action::ClearCursorLine, decoded(commands.ClearCursorLine));
    addPattern(Action::Blink, decoded(commands.Blink), 1);
    addPattern(Action::Initialize, decoded(commands.Initialize));
    addPattern(Action::SelectOverwriteMode, decoded(commands.SelectOverwriteMode));
    addPattern(Action::SelectVerticalScrollMode, decoded(commands.SelectVerticalScrollMode));
    addPattern(Action::SelectHorizontalScrollMode, decoded(commands.SelectHorizontalScrollMode));
    addPattern(Action::SelfTest, decoded(commands.SelfTest));
    addPattern(Action::DisplayTime, decoded(commands.DisplayTime), 2);
    addPattern(Action::DisplayTimeContinuously, decoded(commands.DisplayTimeContinuously));
    addSetModePattern(setModeMask);
    m_patterns.push_back({Action::SelectCharacterSet, {0x04, 0x01, 'I', -1, 0x0F}});
}

void ScreenModel::addPattern(Action action, std::string_view fixedBytes, std::size_t argumentCount)
{
    // An empty command sends nothing, so there is nothing to recognise.
    if (fixedBytes.empty())
        return;
    Pattern pattern{action, {}};
    for (const char byte : fixedBytes)
        pattern.bytes.push_back(static_cast<unsigned char>(byte));
    // Arguments follow the fixed bytes: a two-byte command with two arguments gives four places,
    // the last two being -1.
    pattern.bytes.insert(pattern.bytes.end(), argumentCount, -1);
    m_patterns.push_back(std::move(pattern));
}

void ScreenModel::addSetModePattern(std::string_view mask)
{
    // The component decodes the pieces between placeholders and puts the mode byte where
    // each placeholder was.
    Pattern pattern{Action::SetMode, {}};
    // With one placeholder between the pieces A and B, the pattern holds the bytes of A, one -1
    // and the bytes of B.
    const std::string_view placeholder = modePlaceholder;
    std::size_t start = 0;
    bool hasArgument = false;
    const auto addPiece = [&](std::string_view piece) {
        for (const char byte : TVantrel::ConstructCommand(piece))
            pattern.bytes.push_back(static_cast<unsigned char>(byte));
    };
    for (std::size_t found; (found = mask.find(placeholder, start)) != std::string_view::npos;
         start = found + placeholder.size()) {
        addPiece(mask.substr(start, found - start));
        pattern.bytes.push_back(-1);
        hasArgument = true;
    }
    addPiece(mask.substr(start));
    // A lone placeholder would match every byte and swallow all text, so it is not added; a mask
    // without one has no mode byte to read.
    if (hasArgument && pattern.bytes.size() > 1)
        m_patterns.push_back(std::move(pattern));
}

// Compares as far as both reach. Against a four-place pattern, three agreeing bytes give Partial
// and four or more give Full; one differing fixed byte gives None.
ScreenModel::Match ScreenModel::match(const Pattern &pattern, std::string_view input)
{
    const std::size_t compared = std::min(pattern.bytes.size(), input.size());
    for (std::size_t i = 0; i < compared; ++i) {
        const int expected = pattern.bytes[i];
        if (expected >= 0 && expected != static_cast<unsigned char>(input[i]))
            return Match::None;
    }
    return compared == pattern.bytes.size() ? Match::Full : Match::Partial;
}

void ScreenModel::feed(std::string_view bytes)
{
    m_received += bytes.size();
    m_pending.append(bytes);
    interpret(false);
}

// Settles bytes held back for a longer command: a complete shorter command is applied, and
// otherwise they count as text or unknown bytes.
void ScreenModel::flush()
{
    interpret(true);
}

void ScreenModel::interpret(bool final)
{
    std::size_t position = 0;
    while (position < m_pending.size()) {
        const std::string_view rest = std::string_view(m_pending).substr(position);
        const Pattern *longest = nullptr;
        // A full match is not enough to act on. If 1F were one command and 1F 24 another, a lone
        // 1F at the end of the input would wait for the next byte.
        bool couldGrow = false;
        for (const Pattern &pattern : m_patterns) {
            switch (match(pattern, rest)) {
            case Match::Full:
                // On equal length the pattern added first wins.
                if (!longest || pattern.bytes.size() > longest->bytes.size())
                    longest = &pattern;
                break;
            case Match::Partial:
                couldGrow = true;
                break;
            case Match::None:
                break;
            }
        }
        // A longer command may still be on its way; wait for its bytes.
        if (couldGrow && !final)
            break;
        if (longest) {
            std::string_view arguments;
            // The view runs from the first -1 to the end of the pattern, including fixed bytes
            // after it. For 04 01 'I' 37 0F it holds 37 0F, and apply reads only index 0.
            const auto firstArgument = std::find(longest->bytes.begin(), longest->bytes.end(), -1);
            if (firstArgument != longest->bytes.end()) {
                const auto offset =
                    static_cast<std::size_t>(firstArgument - longest->bytes.begin());
                arguments = rest.substr(offset, longest->bytes.size() - offset);
            }
            m_unknownRunOpen = false;
            // arguments points into m_pending, so the consumed bytes are erased only after the
            // loop.
            apply(longest->action, arguments);
            position += longest->bytes.size();
            continue;
        }
        // Nothing fits, so one byte is used up and matching starts afresh at the next.
        const auto byte = static_cast<unsigned char>(rest.front());
        if (isControl(byte)) {
            addUnknown(byte);
        } else {
            m_unknownRunOpen = false;
            put(byte);
        }
        ++position;
    }
    m_pending.erase(0, position);
}

// Neighbouring unknown bytes share one entry, such as "1B 1C"; text or a known command between
// them starts a new one.
void ScreenModel::addUnknown(unsigned char byte)
{
    const std::string text = hexText(std::string(1, static_cast<char>(byte)));
    if (m_unknownRunOpen && !m_unknown.empty()) {
        m_unknown.back() += ' ' + text;
        return;
    }
    m_unknown.push_back(text);
    m_unknownRunOpen = true;
    while (m_unknown.size() > keptUnknownRuns)
        m_unknown.pop_front();
}

void ScreenModel::put(unsigned char byte)
{
    std::string &line = m_lines[m_row];
    // m_lineFull means that the last column has been written while the cursor still stands there.
    // On 20 columns the 20th character sets it, and the 21st pushes the first out on the left.
    if (m_scrollMode == ScrollMode::HorizontalScroll) {
        if (m_lineFull) {
            line.erase(0, 1);
            line += static_cast<char>(byte);
            return;
        }
        line[m_column] = static_cast<char>(byte);
        if (m_column + 1 < m_columns)
            ++m_column;
        else
            m_lineFull = true;
        return;
    }
    line[m_column] = static_cast<char>(byte);
    if (++m_column < m_columns)
        return;
    // Past the last column the text goes on at the start of the next line.
    m_column = 0;
    // This may shift or remove lines, so the reference held in line must not be used after it.
    lineDown();
}

// Moves down a row and keeps the column. On the bottom row, vertical scrolling drops the top line
// and adds a blank one below, while the other modes wrap to the top row.
void ScreenModel::lineDown()
{
    m_lineFull = false;
    if (m_row + 1 < m_lines.size()) {
        ++m_row;
        return;
    }
    if (m_scrollMode == ScrollMode::VerticalScroll) {
        m_lines.erase(m_lines.begin());
        m_lines.emplace_back(m_columns, ' ');
        return;
    }
    m_row = 0;
}

// Mirrors lineDown: on the top row, vertical scrolling gives up the bottom line for a blank one at
// the top, and the other modes wrap to the bottom row.
void ScreenModel::lineUp()
{
    m_lineFull = false;
    if (m_row > 0) {
        --m_row;
        return;
    }
    if (m_scrollMode == ScrollMode::VerticalScroll) {
        m_lines.pop_back();
        m_lines.insert(m_lines.begin(), std::string(m_columns, ' '));
        return;
    }
    m_row = m_lines.size() - 1;
}

// Leaves the scroll mode, blink value and mode as they are; Initialize resets those itself.
void ScreenModel::clearScreen()
{
    for (std::string &line : m_lines)
        line.assign(m_columns, ' ');
    m_row = 0;
    m_column = 0;
    m_lineFull = false;
}

void ScreenModel::showClock()
{
    // The clock stands at the right end of the bottom line, as "hh:mm".
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%02d:%02d", m_clockHour, m_clockMinute);
    clearScreen();
    std::string &bottom = m_lines.back();
    // At 20 columns "09:05" starts at index 15. A screen narrower than the text gets only its left
    // part, since the start would otherwise fall before the line.
    const auto shown = std::min<std::size_t>(static_cast<std::size_t>(length), m_columns);
    bottom.replace(m_columns - shown, shown, text, shown);
}

void ScreenModel::apply(Action action, std::string_view arguments)
{
    const auto argument = [&](std::size_t index) {
        return index < arguments.size() ? static_cast<unsigned char>(arguments[index]) : 0;
    };
    switch (action) {
    case Action::CursorRight:
        m_lineFull = false;
        if (++m_column >= m_columns) {
            m_column = 0;
            lineDown();
        }
        break;
    case Action::CursorLeft:
        m_lineFull = false;
        if (m_column > 0) {
            --m_column;
        } else {
            // Column 0 leads to the last column of the line above, with the scrolling or wrapping
            // of lineUp.
            m_column = m_columns - 1;
            lineUp();
        }
        break;
    case Action::CursorUp:
        lineUp();
        break;
    case Action::CursorDown:
        lineDown();
        break;
    case Action::CursorMostRight:
        m_column = m_columns - 1;
        m_lineFull = false;
        break;
    case Action::CursorMostLeft:
        m_column = 0;
        m_lineFull = false;
        break;
    case Action::CursorHome:
        m_row = 0;
        m_column = 0;
        m_lineFull = false;
        break;
    case Action::CursorBottom:
        m_row = m_lines.size() - 1;
        m_column = 0;
        m_lineFull = false;
        break;
    case Action::CursorPosition: {
        // Counted from 1; a place off the screen is ignored, as the display does.
        const std::size_t column = argument(0);
        const std::size_t row = argument(1);
        // On 20 by 2, the arguments 20 and 2 give column 19 and row 1 counted from 0; a column of
        // 0 or 21 changes nothing.
        if (column >= 1 && column <= m_columns && row >= 1 && row <= m_lines.size()) {
            m_column = column - 1;
            m_row = row - 1;
            m_lineFull = false;
        }
        break;
    }
    case Action::Clear:
        clearScreen();
        break;
    case Action::ClearCursorLine:
        m_lines[m_row].assign(m_columns, ' ');
        m_column = 0;
        m_lineFull = false;
        break;
    case Action::Blink:
        m_blink = argument(0);
        break;
    case Action::Initialize:
        clearScreen();
        // The clock's hour and minute are not reset, so DisplayTimeContinuously can still show
        // them.
        m_scrollMode = ScrollMode::Overwrite;
        m_blink = 0;
        m_mode.reset();
        m_characterSet.reset();
        break;
    case Action::SelectOverwriteMode:
        m_scrollMode = ScrollMode::Overwrite;
        m_lineFull = false;
        break;
    case Action::SelectVerticalScrollMode:
        m_scrollMode = ScrollMode::VerticalScroll;
        m_lineFull = false;
        break;
    case Action::SelectHorizontalScrollMode:
        m_scrollMode = ScrollMode::HorizontalScroll;
        m_lineFull = false;
        break;
    case Action::SelfTest: {
        clearScreen();
        const std::string_view title = selfTestTitle;
        const std::size_t shown = std::min(title.size(), m_columns);
        // On 20 columns the ten letters start at index (20 - 10) / 2 = 5; a screen narrower than
        // the title shows only its beginning.
        m_lines.front().replace((m_columns - shown) / 2, shown, title.substr(0, shown));
        // The remainder keeps the codes within 0x80 to 0xFF, starting over after 128 columns.
        for (std::size_t i = 0; i < m_columns; ++i)
            m_lines.back()[i] = static_cast<char>(selfTestFirstCharacter + i % 0x80);
        break;
    }
    case Action::DisplayTime:
        m_clockHour = argument(0);
        m_clockMinute = argument(1);
        showClock();
        break;
    case Action::DisplayTimeContinuously:
        showClock();
        break;
    case Action::SetMode:
        m_mode = static_cast<char>(argument(0));
        break;
    case Action::SelectCharacterSet:
        m_characterSet = static_cast<char>(argument(0));
        break;
    }
}

} // namespace display
