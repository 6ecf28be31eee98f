#pragma once

#include "transfer/TableExporter.h"

#include <string>

namespace dravel::cli {

// The time of day as incidents show it: "hh:mm:ss".
std::string timeOfDay();

// Incidents on stderr with their time; when stderr is a terminal, a
// progress line under them that the overall bar and the status text drive.
class TerminalReport : public ProgressBar, public StatusText
{
public:
    TerminalReport();

    void incident(const std::string &message, const TExpFilter *filter, IncidentKind kind);
    int problems() const { return m_problems; }
    void finish();

    void setStep(int step) override { m_step = step; }
    void setPosition(int position) override;
    void setMaximum(int maximum) override;
    void stepIt() override { setPosition(m_position + m_step); }
    void setProgressText(const std::string &text) override;

private:
    void draw(bool force);
    void clearLine();

    bool m_terminal;
    int m_step = 1;
    int m_position = 0;
    int m_maximum = 0;
    int m_drawnPercent = -1;
    std::string m_text;
    int m_problems = 0;
};

} // namespace dravel::cli
