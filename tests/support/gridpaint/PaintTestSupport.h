// Test helpers for what stands on the grid painter and Qt.
#pragma once

#include <string>

#include <QJsonObject>

#include "tests/support/grid/TestSupport.h"

namespace gridtest {

// Creates the one QGuiApplication of the test process (offscreen) and
// installs the grid painter (row fitting and printing) into the engine.
void EnsureGui();

// The independent reader's dump of a .xls file as a Qt JSON object, for the
// tests that already work in Qt's types.
QJsonObject QtDumpXls(const std::string& path);

}  // namespace gridtest
