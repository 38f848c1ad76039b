#include "host/context/HostContext.h"

#include <filesystem>

THostDepartment::THostDepartment(std::vector<Variant> row)
{
  for (Variant& v : row) FItems.push_back(std::make_unique<THostFieldItem>(std::move(v)));
}

TFieldItem* THostDepartment::GetField(int index)
{
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

std::string THostContext::ResolveConnectionString(const std::string& connectionString, const std::string& dir)
{
  TConnectionString cs;
  try {
    cs = TConnectionString::Parse(connectionString);
  } catch (const EConnectionStringError&) {
    return connectionString;  // reported when the connection opens
  }
  if (UpperCase(cs.Value("Provider")).find("SQLITE") == std::string::npos) return connectionString;
  for (const char* key : {"Data Source", "Database", "DBQ"}) {
    if (!cs.Has(key)) continue;
    std::filesystem::path p = cs.Value(key);
    if (p.empty() || p.is_absolute() || dir.empty()) return connectionString;
    cs.Set(key, (std::filesystem::path(dir) / p).lexically_normal().string());
    return cs.ToString();
  }
  return connectionString;
}

THostContext::THostContext(const THostContextSettings& s) : FDepartmentCode(s.departmentCode), FUser(s.levelFlag)
{
  for (const auto& [k, v] : s.sysParams) FSysParams.Params()->Add(k + "=" + v);
  FDbManager = Create<TDbManager>(nullptr);
  FDbManager->LoginPrompt = s.loginPrompt;
  for (const auto& [name, text] : s.connections) {
    std::string resolved = ResolveConnectionString(text, s.settingsDir);
    if (SameText(name, "Def")) FDbManager->ConnectionString = Utf8ToWide(resolved);
    if (FDbManager->IndexOfConnection(name) >= 0) continue;  // the first of equal names counts
    TAdoConn* conn = FDbManager->NewConnection(nullptr);
    conn->SetConnectionString(resolved);
    FDbManager->AddConnection(conn, name);
  }
  FPubVariable.BudgetYear = s.budgetYear;
  FPubVariable.DbManager = FDbManager;
  FPubVariable.SysParams = &FSysParams;
  FPubVariable.HostField = 0;
  FPubVariable.User = &FUser;
  LoadDepartment();
}

THostContext::~THostContext()
{
  FPubVariable.Department = nullptr;
  FDepartment.reset();
  TObject::Free(FDbManager);
}

bool THostContext::LoadDepartment()
{
  FDepartment.reset();
  FPubVariable.Department = nullptr;
  FDepartmentError.clear();
  try {
    IARQueryPtr q;
    OpenQuery(FDbManager->GetConnection("Def"),
              "select eid,pareid,leafflag,ename,class,specialaccount from pubdept where eid='" +
                QuotedSqlText(FDepartmentCode) + "'", q);
    TARQuery* r = q->GetQuery();
    if (r->IsEmpty()) {
      FDepartmentError = "部门“" + FDepartmentCode + "”不在单位表pubdept中！";
      return false;
    }
    std::vector<Variant> row;
    for (int i = 0; i < r->FieldCount(); ++i) row.push_back(r->Fields(i)->Value());
    FDepartment = std::make_unique<THostDepartment>(std::move(row));
    FPubVariable.Department = FDepartment.get();
    return true;
  } catch (const Exception& e) {
    FDepartmentError = e.Message();
  } catch (const std::exception& e) {
    FDepartmentError = e.what();
  }
  return false;
}
