#pragma once

class QApplication;

namespace kit
{

// Fonts, translations and the default font that every window of the program expects.
// Call once, right after the QApplication is made.
void setupApplication(QApplication &app);

} // namespace kit
