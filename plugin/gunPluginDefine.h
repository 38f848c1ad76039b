// The records exchanged with the host at the module boundary. Standard
// layout, fields in the host's order. The integer fields are 32 bits wide;
// pointers are 64 bits on this platform, so the layout is:
//   TPlugInInfo:  PlugInID @0 (then 4 bytes of padding), ModuleName @8,
//                 SystemName @16, Description @24; 32 bytes.
//   TPlugInParam: PubVariable @0, PlugInInfo @8, PlugInManager @16,
//                 HostApplication @24, HostScreen @32; 40 bytes.
// Texts are zero-terminated code page 936.
#pragma once

#include <cstdint>

#include "plugin/gunPubVariableStructure.h"

class IPlugInManager;
class TApplication;
class TScreen;

struct TPlugInInfo {
  int32_t PlugInID;         // the host's; handed back in ReleasePlugIn
  const char* ModuleName;   // written by the plug-in
  const char* SystemName;   // written by the plug-in
  const char* Description;  // written by the plug-in
};

struct TPlugInParam {
  TPubVariable* PubVariable;
  TPlugInInfo* PlugInInfo;
  IPlugInManager* PlugInManager;  // may be null: then no release notice
  TApplication* HostApplication;
  TScreen* HostScreen;
};

// The one export of the plug-in library.
using TShowPlugInWindowProc = int32_t (*)(const char* className, TPlugInParam* param);
constexpr const char* kShowPlugInWindowName = "ShowPlugInWindow";
