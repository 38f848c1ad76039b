// Reading the host context: system parameters and the department's values.
#pragma once

#include <string>

#include "plugin/gunPubVariableStructure.h"

// The host context as the report reads it, with one policy: without a host
// context (no call of ShowPlugInWindow yet) HostContext and BudgetYear raise
// Exception; without a signed-in department its values read as Null, so
// texts are empty and numbers raise (ValueText, ValueInt).
TPubVariable& HostContext();
int BudgetYear();
// The signed-in department; nullptr without one or without a host context.
TDepartment* SignedInDepartment();
bool HasSignedInDepartment();
// Value INDEX of the signed-in department (a TDepartmentField);
// nullptr without a department, and also without a host context.
TFieldItem* DepartmentField(int index);

// The host's connection manager; nullptr without one, and also without a
// host context (the data layer's DefConnection raises TExceptDbManager).
TDbManager* HostDbManager();

// The one statement these operations run (IsSoleUnitOfDept) goes through
// this seam: they sit below the data layer, which reads the host context
// through them, so the data layer installs the runner (data/untDataBase.cpp).
// It gives the rows STATEMENT yields on the host's "Def" connection, or -1
// when the statement cannot be run.
using THostRowCount = int (*)(const std::string& statement);
void SetHostRowCount(THostRowCount count);

// The value of system parameter KEY, or empty when there is none.
std::string GetSysParam(int key);
// The value of the host's named parameter NAME (a site's choice that is no
// numbered system parameter), or empty when there is none.
std::string GetSysParamNamed(const std::string& name);
// A department value as text; Null (and a missing item) give the empty text.
std::string ValueText(TFieldItem* item);
// A department value as an integer; Null raises EVariantTypeCastError.
int32_t ValueInt(TFieldItem* item);
// The department's code (value 0) without the blanks that a CHAR column
// pads it with: a padded code would change its length and so its prefix.
std::string DepartmentCode(TDepartment* department);
// The department is its own office (IsDeptOfficeCode) and the user's level flag is kDeptLevelFlag.
bool IsDeptLevelUser(TDepartment* department);
// A user below department level whose department holds at most two units.
bool IsSoleUnitOfDept(TDepartment* department);
