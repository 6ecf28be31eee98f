#pragma once

#include <memory>

class QApplication;

namespace display {

// The title of the program: the caption of its error boxes.
inline constexpr char applicationTitle[] = "Vantrel Test";

// Makes the program's QApplication, in a UTF-8 locale (codepage/Utf8Locale.h). Without a
// display server to reach, the process ends here with one line on stderr and exit status 2.
std::unique_ptr<QApplication> startApplication(int &argc, char **argv);

// Names the running QApplication as the display test program and installs Qt's Spanish
// texts.
void prepareApplication();

} // namespace display
