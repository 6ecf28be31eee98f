#pragma once

#include "UniqueFd.h"

#include <string>
#include <string_view>
#include <vector>

namespace display {

// The serial link to the pole display over termios. Functions return 0 or the errno value
// of the call that failed.
namespace SerialPort {

// "COM1", "COM2", ... (any letter case) name /dev/ttyS0, /dev/ttyS1, ...; a name starting
// with "/" is a device path used as given. Any other name is no device: empty result.
std::string devicePath(std::string_view portName);

// The serial devices present under a /dev-like folder: USB adapters (ttyUSB0, ...), modems
// and boards (ttyACM0, ...) by number, then the stable names under serial/by-id by name. A
// missing folder gives nothing.
std::vector<std::string> listDevices(const std::string &deviceFolder = "/dev");

// Opens a terminal device for reading and writing, without making it the controlling
// terminal, and takes it for this process alone (TIOCEXCL against other opens, an flock
// against other programs that honour it, root included). On success `port` holds the
// descriptor in blocking mode; on failure it is left as it was. Close it with
// closeExclusive.
int openExclusive(const std::string &devicePath, UniqueFd &port);

// Ends the exclusive hold openExclusive took and closes the port, so that the next open,
// by this program or another, succeeds. Does nothing to a port that is not open.
void closeExclusive(UniqueFd &port);

// Raw 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control of either kind.
int configure(int fd);

} // namespace SerialPort

} // namespace display
