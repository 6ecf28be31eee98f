#pragma once

#include "UniqueFd.h"

#include <functional>
#include <string>
#include <thread>

namespace display {

// A pseudo-terminal pair that plays the part of a serial line to a display: programs open
// the device at devicePath() as they would a serial port, and what they write is read from
// the master side here. Both sides are raw, so bytes pass unchanged.
//
// The master is read on a thread of its own. A writer on the window's thread (the display
// component) blocks once the terminal's few kilobytes of buffer are full; if the same
// thread had to come back to its event loop to read them, a long text would hang the
// program for good.
class PseudoTerminal
{
public:
    // Throws DisplayError when the system has no pseudo-terminal to give.
    PseudoTerminal();
    // Stops the reading thread before the descriptors close.
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    const std::string &devicePath() const { return m_devicePath; }

    // Called on the reading thread with each run of bytes that arrives, or once with an
    // error text when the master cannot be read any more (reading then stops).
    using Receiver = std::function<void(std::string bytes, std::string error)>;
    // Starts the reading thread; call once.
    void startReading(Receiver receiver);

    // Lets the next program open the device even though the last one took it exclusively:
    // the exclusive mark stays on a terminal until its last descriptor closes, and this
    // object keeps one open.
    void releaseExclusive();

private:
    void readLoop(const Receiver &receiver);

    UniqueFd m_master;
    // Kept open so that the master never sees a hang-up between two programs.
    UniqueFd m_slave;
    // Written to when the reading thread is to stop.
    UniqueFd m_stopRead;
    UniqueFd m_stopWrite;
    std::thread m_reader;
    std::string m_devicePath;
};

} // namespace display
