/*
 * Answers questions about the host through the global PubVariable, which is read afresh on each
 * call, so nothing about the host is cached here. Most readers pass a missing object on as null or
 * empty text, while HostContext and BudgetYear raise. The one database question leaves through a
 * function pointer, which has to be installed before IsSoleUnitOfDept reaches its statement.
 */
#include "plugin/untSysParam.h"

#include "platform/classes/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "plugin/PubVariableState.h"
#include "report/untReportVocabulary.h"

namespace {
// Constant-initialised: the data layer may install its runner from any
// static initialiser without an order to respect.
constinit THostRowCount gHostRowCount = nullptr;
}  // namespace

TPubVariable& HostContext()
{
  if (!PubVariable) throw Exception("宿主上下文不存在！");
  return *PubVariable;
}

int BudgetYear() { return HostContext().BudgetYear; }

TDepartment* SignedInDepartment() { return PubVariable ? PubVariable->Department : nullptr; }

bool HasSignedInDepartment() { return SignedInDepartment() != nullptr; }

TDbManager* HostDbManager() { return PubVariable ? PubVariable->DbManager : nullptr; }

void SetHostRowCount(THostRowCount count) { gHostRowCount = count; }

TFieldItem* DepartmentField(int index)
{
  TDepartment* dept = SignedInDepartment();
  return dept ? dept->GetField(index) : nullptr;
}

std::string GetSysParam(int key)
{
  if (!PubVariable || !PubVariable->SysParams) return std::string();
  TStrings* params = PubVariable->SysParams->Params();
  if (!params) return std::string();
  return params->Values(IntToStr(key));
}

std::string GetSysParamNamed(const std::string& name)
{
  if (!PubVariable || !PubVariable->SysParams) return std::string();
  TStrings* params = PubVariable->SysParams->Params();
  return params ? params->Values(name) : std::string();
}

std::string ValueText(TFieldItem* item)
{
  if (!item) return std::string();
  return VarToStr(item->Value());
}

int32_t ValueInt(TFieldItem* item)
{
  // A missing item takes the same path as a stored Null, so the caller gets the conversion error
  // and not a zero that could pass for a real value.
  if (!item) return VarToInt(Variant::Null());
  return VarToInt(item->Value());
}

std::string DepartmentCode(TDepartment* department)
{
  if (!department) return std::string();
  std::string code = ValueText(department->GetField(dfCode));
  // For a text of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // goes. "0101  " is cut from position 4 on.
  code.erase(code.find_last_not_of(' ') + 1);
  return code;
}

bool IsDeptLevelUser(TDepartment* department)
{
  if (!department) return false;
  if (!IsDeptOfficeCode(DepartmentCode(department))) return false;
  if (!PubVariable || !PubVariable->User) return false;
  return PubVariable->User->LevelFlag() == kDeptLevelFlag;
}

bool IsSoleUnitOfDept(TDepartment* department)
{
  if (IsDeptLevelUser(department)) return false;
  if (!department) return false;
  const std::string prefix = DeptCodePrefix(DepartmentCode(department));
  std::string sql = "select * from pubdept where eid like '" + QuotedSqlText(prefix) + "%'";
  if (!gHostRowCount) throw Exception("no data layer runs the host context's statements");
  // A query that cannot be opened counts as "not sole": the report then keeps its grand total.
  const int rows = gHostRowCount(sql);
  // With the prefix 01 the rows are those whose eid starts with 01: two rows give true, three give
  // false, and -1 fails the lower bound.
  return rows >= 0 && rows <= 2;
}
