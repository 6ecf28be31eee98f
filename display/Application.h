#pragma once

namespace display {

// The title of the program: the caption of its error boxes.
inline constexpr char applicationTitle[] = "Vantrel Test";

// Names the running QApplication as the display test program.
void prepareApplication();

} // namespace display
