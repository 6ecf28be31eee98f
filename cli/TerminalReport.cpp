/*
 * Writes incidents and a progress line to stderr without mixing them up: the drawn line is erased,
 * the incident printed, and the line drawn again beneath it. The setters store their value and
 * leave it to draw to decide whether the screen needs changing. m_drawnPercent links the two
 * halves: it holds the percentage last drawn, or -1 when there is none.
 */
#include "TerminalReport.h"

#include "db/CodePage.h"
#include "model/ExpFilter.h"
#include "model/ValueText.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace dravel::cli {

std::string timeOfDay()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return buffer;
}

TerminalReport::TerminalReport() : m_terminal(isatty(STDERR_FILENO) == 1) {}

void TerminalReport::clearLine()
{
    if (m_terminal && m_drawnPercent >= 0)
        std::fputs("\r\033[K", stderr);
}

void TerminalReport::incident(const std::string &message, const TExpFilter *filter,
                              IncidentKind kind)
{
    if (kind == IncidentKind::Problem)
        ++m_problems;
    clearLine();
    // Eight blanks take the place of hh:mm:ss, so that messages stay in one column.
    std::string time = kind == IncidentKind::Plain ? std::string(8, ' ') : timeOfDay();
    std::fprintf(stderr, "%s  %s\n", time.c_str(), win1252ToUtf8(message).c_str());
    if (filter) {
        for (const auto &field : filter->FilterFields) {
            std::string line = field->DisplayName() + "  -  Desde: " + valueToText(field->Min)
                               + " hasta: " + valueToText(field->Max);
            std::fprintf(stderr, "          %s\n", win1252ToUtf8(line).c_str());
        }
    }
    draw(true);
}

void TerminalReport::setPosition(int position)
{
    m_position = position;
    draw(false);
}

void TerminalReport::setMaximum(int maximum)
{
    m_maximum = maximum;
    draw(true);
}

void TerminalReport::setProgressText(const std::string &text)
{
    // The import sets a new text for every statement; the line follows the
    // bar's percentage rather than redrawing thousands of times a second.
    m_text = text;
    draw(false);
}

void TerminalReport::draw(bool force)
{
    if (!m_terminal || m_maximum <= 0)
        return;
    // Position 85 of 250 gives 34 percent and 10 of the 30 cells. The product is 64-bit so that
    // large counts do not overflow, and a position beyond the maximum counts as 100 percent.
    int percent = static_cast<int>(100LL * std::min(m_position, m_maximum) / m_maximum);
    if (!force && percent == m_drawnPercent)
        return;
    m_drawnPercent = percent;
    constexpr int width = 30;
    std::string bar(static_cast<size_t>(width * percent / 100), '#');
    bar.resize(width, ' ');
    std::fprintf(stderr, "\r\033[K[%s] %3d%% %s", bar.c_str(), percent,
                 win1252ToUtf8(m_text).c_str());
    std::fflush(stderr);
}

void TerminalReport::finish()
{
    clearLine();
    // Back to -1, so that a later clearLine does not erase text that is no progress line.
    m_drawnPercent = -1;
}

} // namespace dravel::cli
