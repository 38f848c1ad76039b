#include "tests/platform/qt/QtTestSupport.h"

// One application for every test of this binary.
const ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);
