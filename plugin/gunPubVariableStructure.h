// The host context handed to the plug-in: TPubVariable and the host's context
// objects behind it. The objects are the host's; their operations are
// virtual so that the host's own code runs behind them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/classes/Strings.h"
#include "platform/rtl/Variant.h"

class TDbManager;  // data/untDataBase.h

// One column value of the department's row.
class TFieldItem {
public:
  virtual ~TFieldItem() = default;
  virtual Variant Value() const = 0;
};

class TSysParams {
public:
  virtual ~TSysParams() = default;
  // Lines of the form NAME=VALUE; the name of a parameter is its decimal key.
  virtual TStrings* Params() = 0;
};

class TUser {
public:
  virtual ~TUser() = default;
  virtual std::string LevelFlag() const = 0;
};

class TDepartment {
public:
  virtual ~TDepartment() = default;
  // The item of column INDEX of the department's row; owned by the
  // department. The indexes are TDepartmentField's (report/untReportVocabulary.h).
  virtual TFieldItem* GetField(int index) = 0;
};

// Standard layout, fields in the host's order. Pointers are 64 bits wide on
// this platform (the integer fields stay 32 bits), so the record is:
//   BudgetYear @0, DbManager @8, SysParams @16, HostField @24, User @32,
//   Department @40; 48 bytes.
struct TPubVariable {
  int32_t BudgetYear;
  TDbManager* DbManager;
  TSysParams* SysParams;
  int32_t HostField;  // the host's own; not read by the plug-in
  TUser* User;
  TDepartment* Department;
};
