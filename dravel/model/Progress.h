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

// What an incident reports. Its number is the index of its icon in the
// incident list's pictures, so the numbers stay as they are.
enum class IncidentKind
{
    Plain = -1, // a row without icon and without time
    Information = 0,
    Problem = 1,    // a problem, or a cancellation
    ResultFile = 2, // the data file was written
    DataFileLoaded = 3,
    TransactionStarted = 4,
    TransactionFinished = 5,
};

// Receives every message of a run: the text (Windows-1252), an optional
// filter whose ranges are listed below it, and the incident's kind.
using IncidentCallback =
    std::function<void(const std::string &message, const TExpFilter *filter, IncidentKind kind)>;

// Long runs call processMessages() after every row and statement so that a
// window can repaint; the window installs the hook, headless callers need not.
// Throws dravel::Interrupted once a cancel was requested (see Cancellation.h).
void setProcessMessages(std::function<void()> hook);
void processMessages();

} // namespace dravel
