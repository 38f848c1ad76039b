// Batch steps that need the window system, for the host's table of steps:
//   menus               prints "menus TITLE|TITLE|..." of the main form's
//                       menu bar as it stands on screen
//   screenshot:FILE.png saves the main form's window into a PNG file and
//                       prints "screenshot FILE.png"
// Each raises Exception when it cannot be done (no main form on screen, a
// file not written).
#pragma once

#include <vector>

#include "host/steps/BatchStep.h"

std::vector<TBatchStepKind> QtBatchSteps();
