// Pictures of windows as they are on screen (the host's screenshot step).
#pragma once

#include <string>

class TControl;

// Renders CONTROL's window as it is now into a PNG file (whole or not at
// all); false when the control is not on screen or the file cannot be
// written.
bool QtSaveImage(const TControl* control, const std::string& fileName);
