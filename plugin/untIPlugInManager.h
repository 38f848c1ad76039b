// The host's plug-in manager, as the plug-in sees it.
#pragma once

#include <cstdint>

#include "platform/classes/Interfaces.h"

class IPlugInManager : public IInterface {
public:
  // The plug-in's last window is gone.
  virtual void ReleasePlugIn(int32_t plugInId) = 0;

protected:
  ~IPlugInManager() = default;
};
