/*
 * Turns plain settings into the objects that TPubVariable points to, and owns them for as long as
 * the plug-in may use that structure. The constructor registers the connections first and reads
 * the department last, because that read goes through the connection "Def". Database trouble
 * during the read ends up as text in FDepartmentError with a null Department, not as an exception.
 */
#include "host/context/HostContext.h"

#include <filesystem>

#include "platform/rtl/Utf.h"
#include "report/untReportVocabulary.h"

THostDepartment::THostDepartment(std::vector<Variant> row)
{
  // A value's position in ROW becomes its field index, so the caller must fill the row in the
  // order of the df constants.
  for (Variant& v : row) FItems.push_back(std::make_unique<THostFieldItem>(std::move(v)));
}

TFieldItem* THostDepartment::GetField(int index)
{
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

// With DIR /etc/t, a Data Source of db/a.sqlite becomes /etc/t/db/a.sqlite. The first file key
// present decides: if its path is empty or absolute, the text goes back exactly as given, not
// rebuilt from its parsed parts.
std::string THostContext::ResolveConnectionString(const std::string& connectionString, const std::string& dir)
{
  TConnectionString cs;
  try {
    cs = TConnectionString::Parse(connectionString);
  } catch (const EConnectionStringError&) {
    return connectionString;  // reported when the connection opens
  }
  // Only a route that opens a file has keys naming one.
  for (const char* key : RouteOf(cs.Value("Provider")).FileKeys) {
    if (!cs.Has(key)) continue;
    std::filesystem::path p = cs.Value(key);
    if (p.empty() || p.is_absolute() || dir.empty()) return connectionString;
    cs.Set(key, (std::filesystem::path(dir) / p).lexically_normal().string());
    return cs.ToString();
  }
  return connectionString;
}

namespace {

// The login of a PostgreSQL connection whose reads of pubdept are filtered
// by row-level security (db/desks-postgresql.sql), or empty.
std::string LoginHiddenFrom(TAdoConn* conn)
{
  if (conn->Engine() != TAdoEngine::PostgreSQL) return std::string();
  try {
    IARQueryPtr q;
    OpenQuery(conn, "select current_user as login, row_security_active('pubdept') as rls", q);
    TARQuery* r = q->GetQuery();
    if (!r->IsEmpty() && r->FieldByName("rls")->Value() == Variant(true)) return r->FieldByName("login")->AsString();
  } catch (const std::exception&) {
    // No answer: the plain message stands.
  }
  return std::string();
}

}  // namespace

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
  // The structure borrows these pointers: they lead to members of this context and to the manager
  // it frees, so it must not be used after the context is gone.
  FPubVariable.BudgetYear = s.budgetYear;
  FPubVariable.DbManager = FDbManager;
  FPubVariable.SysParams = &FSysParams;
  FPubVariable.HostField = 0;
  FPubVariable.User = &FUser;
  LoadDepartment();
}

THostContext::~THostContext()
{
  // Cleared before the row is freed, so that the structure does not point at a dead department.
  FPubVariable.Department = nullptr;
  FDepartment.reset();
  TObject::Free(FDbManager);
}

// May be called again at any time, but each call destroys the previous THostDepartment, so
// pointers obtained from Department() earlier become invalid even when the new read fails.
bool THostContext::LoadDepartment()
{
  FDepartment.reset();
  FPubVariable.Department = nullptr;
  FDepartmentError.clear();
  try {
    IARQueryPtr q;
    // Whatever columns the site's pubdept has: the report relies on eid,
    // class, leafflag and specialaccount; pareid and ename may be missing.
    OpenQuery(FDbManager->GetConnection("Def"),
              "select * from pubdept where eid='" + QuotedSqlText(FDepartmentCode) + "'", q);
    TARQuery* r = q->GetQuery();
    if (r->IsEmpty()) {
      FDepartmentError = "部门“" + FDepartmentCode + "”不在单位表pubdept中！";
      if (std::string login = LoginHiddenFrom(FDbManager->GetConnection("Def")); !login.empty())
        FDepartmentError = "部门“" + FDepartmentCode + "”不在单位表pubdept中，或登录“" + login +
                           "”无权读取它（行级安全：部门的登录只读取本部门的行）！";
      return false;
    }
    auto optional = [r](const char* name) {
      TField* f = r->FindField(name);
      return f ? f->Value() : Variant::Null();
    };
    Variant parent = optional("pareid");
    // Tests for the column, not the value: a Null in an existing pareid stays Null. Without the
    // column, 001002 gets the parent 001.
    if (!r->FindField("pareid")) {
      // Three characters per level: the parent's code is the code less its last level.
      parent = Variant(DeptCodePrefix(r->FieldByName("eid")->AsString()));
    }
    // dfSpecialAccount is the highest index, 5, so the row has six slots.
    std::vector<Variant> row(dfSpecialAccount + 1);
    row[dfCode] = r->FieldByName("eid")->Value();
    row[dfParent] = parent;
    row[dfLeafFlag] = r->FieldByName("leafflag")->Value();
    row[dfName] = optional("ename");
    row[dfClass] = r->FieldByName("class")->Value();
    row[dfSpecialAccount] = r->FieldByName("specialaccount")->Value();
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
