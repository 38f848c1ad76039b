// The resource manager's interface: one live instance per class name, and a
// reference count of the registered components.
#pragma once

#include <string>

#include "platform/classes/Interfaces.h"

extern const TGUID IID_IResRefManager;

class IResRefManager : public IInterface {
public:
  virtual void AddResRef(TObject* instance) = 0;
  virtual void RemoveResRef(const std::string& className) = 0;
  // The live instance of the class, created when absent; null on failure.
  virtual TObject* GetResRef(const std::string& className, bool notify) = 0;
  virtual TObject* FindResRef(const std::string& className) = 0;

protected:
  ~IResRefManager() = default;
};
