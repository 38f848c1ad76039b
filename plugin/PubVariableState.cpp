/*
 * Defines the shared host context pointer, null until ShowPlugInWindow sets it.
 */
#include "plugin/PubVariableState.h"

TPubVariable* PubVariable = nullptr;
