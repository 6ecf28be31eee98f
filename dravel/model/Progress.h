#pragma once

#include <functional>
#include <string>

namespace dravel {

class TExpFilter;

// A progress bar as the core drives it; the windows and the command
// implement it. Positions count steps from 0 to the maximum.
class ProgressBar
{
public:
    virtual ~ProgressBar() = default;
    virtual void setStep(int step) = 0;
    virtual void setPosition(int position) = 0;
    virtual void setMaximum(int maximum) = 0;
    virtual void stepIt() = 0;
};

// Receives every message of a run: the text (Windows-1252), an optional
// filter whose ranges are listed below it, and the incident kind
// (0 information, 1 problem or cancellation, 2 result file written,
// 3 data file loaded, 4 transaction started, 5 transaction finished,
// -1 no icon and no time).
using IncidentCallback =
    std::function<void(const std::string &message, const TExpFilter *filter, int kind)>;

// Long runs call processMessages() after every row and statement so that a
// window can repaint; the window installs the hook, headless callers need not.
// Throws dravel::Interrupted once a cancel was requested (see Cancellation.h).
void setProcessMessages(std::function<void()> hook);
void processMessages();

} // namespace dravel
