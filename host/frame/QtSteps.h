// Batch steps that need the window system:
//   menus               prints "menus TITLE|TITLE|..." of the main form's
//                       menu bar as it stands on screen
//   screenshot:FILE.png saves the main form's window into a PNG file and
//                       prints "screenshot FILE.png"
#pragma once

#include <ostream>
#include <string>

// True when STEP is one of these steps; ERROR is set (and the result is
// still true) when its argument is missing or wrong.
bool CheckQtStep(const std::string& step, const std::string& arg, std::string& error);
// Runs STEP; false when it is not one of these steps. Raises Exception when
// the step cannot be done (no main form on screen, a file not written).
bool RunQtStep(const std::string& step, const std::string& arg, std::ostream& out);
