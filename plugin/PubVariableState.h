// The module-wide pointer to the latest host context record.
#pragma once

#include "plugin/gunPubVariableStructure.h"

extern TPubVariable* PubVariable;
