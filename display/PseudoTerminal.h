#pragma once

#include "UniqueFd.h"

#include <string>

namespace display {

// A pseudo-terminal pair that plays the part of a serial line to a display: programs open
// the device at devicePath() as they would a serial port, and what they write is read from
// the master side here. Both sides are raw, so bytes pass unchanged.
class PseudoTerminal
{
public:
    // Throws DisplayError when the system has no pseudo-terminal to give.
    PseudoTerminal();

    const std::string &devicePath() const { return m_devicePath; }
    // The master side, non-blocking, for waiting on with poll or a socket notifier.
    int masterFd() const { return m_master.get(); }

    // What has arrived since the last call, without waiting; empty when nothing has.
    // Throws DisplayError when the master cannot be read.
    std::string readAvailable();

    // Lets the next program open the device even though the last one took it exclusively:
    // the exclusive mark stays on a terminal until its last descriptor closes, and this
    // object keeps one open.
    void releaseExclusive();

private:
    UniqueFd m_master;
    // Kept open so that the master never sees a hang-up between two programs.
    UniqueFd m_slave;
    std::string m_devicePath;
};

} // namespace display
