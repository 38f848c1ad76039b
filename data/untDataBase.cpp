#include "data/untDataBase.h"

#include <mutex>

#include "platform/classes/ClassInfo.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Utf.h"
#include "plugin/untSysParam.h"

constinit const TClassInfo TAdoConn::ClassInfo_ = ComponentClass<TAdoConn>("TAdoConn");
constinit const TClassInfo TARQuery::ClassInfo_ = ComponentClass<TARQuery>("TARQuery");
constinit const TClassInfo TDbManager::ClassInfo_ = ComponentClass<TDbManager>("TDbManager");

const TGUID IID_IARQuery{0xDEA3183F, 0x28EB, 0x4F96, {0xAF, 0x59, 0x65, 0x07, 0x94, 0xC3, 0xF4, 0x68}};

namespace {
const char* const SConnectionExists = "一个名为%s的TAdoConn对象已经存在！";

// The message of the last swallowed failure; the engine's messages never
// hold a password. Not thread_local: a TLS destructor would keep the module
// loaded after the host unloads it.
std::mutex FailureLock;
std::string LastDefQueryFailure;

void KeepFailure(std::string message)
{
  std::lock_guard g(FailureLock);
  LastDefQueryFailure = std::move(message);
}
}  // namespace

// ---- TARQuery -------------------------------------------------------------------

TARQuery::TARQuery(TComponent* owner) : TADOQuery(owner) { FDestroying = false; }

TARQuery::~TARQuery() { FDestroying = true; }

void TARQuery::BeforeDestruction()
{
  // Set before anything else runs, so references dropped during the
  // destruction start no second one.
  FDestroying = true;
  TADOQuery::BeforeDestruction();
}

int32_t TARQuery::QueryInterface(const TGUID& iid, void** obj)
{
  if (iid == IID_IARQuery || iid == IID_IInterface) {
    *obj = static_cast<IARQuery*>(this);
    _AddRef();
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

int32_t TARQuery::_AddRef() { return InterlockedIncrement(FRefCount); }

int32_t TARQuery::_Release()
{
  int32_t n = InterlockedDecrement(FRefCount);
  if (n == 0 && !FDestroying) TObject::Free(this);
  return n;
}

// ---- TDbManager -----------------------------------------------------------------

TDbManager::TDbManager(TComponent* owner) : TComponent(owner), Connections(new TObjectStringList) {}

TDbManager::~TDbManager()
{
  FreeOwnConnections();
  TObject::Free(Connections);
}

void TDbManager::BeforeDestruction()
{
  FreeOwnConnections();
  TComponent::BeforeDestruction();
}

// Connections without an owner were made by GetConnection; nobody else frees them.
void TDbManager::FreeOwnConnections()
{
  if (!Connections) return;
  while (Connections->Count() > 0) {
    int last = Connections->Count() - 1;
    auto* conn = static_cast<TAdoConn*>(Connections->Objects(last));
    Connections->Delete(last);
    if (!conn) continue;
    conn->RemoveFreeNotification(this);
    if (!conn->Owner()) TObject::Free(conn);
  }
}

int TDbManager::IndexOfConnection(const std::string& name) { return Connections->IndexOf(name); }

TAdoConn* TDbManager::NewConnection(TComponent* owner)
{
  TAdoConn* conn = Create<TAdoConn>(owner);
  conn->SetLoginPrompt(LoginPrompt);
  conn->SetConnectionString(WideToUtf8(ConnectionString));
  return conn;
}

void TDbManager::AddConnection(TAdoConn* connection, const std::string& name)
{
  if (IndexOfConnection(name) >= 0) throw TExceptDbManager(Format(SConnectionExists, {name}));
  connection->FreeNotification(this);
  Connections->AddObject(name, connection);
}

TAdoConn* TDbManager::GetConnection(const std::string& name)
{
  int i = IndexOfConnection(name);
  if (i < 0) {
    TAdoConn* conn = NewConnection(nullptr);
    try {
      AddConnection(conn, name);
    } catch (...) {
      TObject::Free(conn);
      throw;
    }
    return conn;
  }
  return static_cast<TAdoConn*>(Connections->Objects(i));
}

void TDbManager::Notification(TComponent* component, TOperation operation)
{
  // A registered connection that is destroyed leaves the list, so no
  // caller is handed a dangling connection.
  if (operation == opRemove && Connections) {
    Connections->Lock();
    for (int i = Connections->Count() - 1; i >= 0; --i)
      if (Connections->Objects(i) == component) Connections->Delete(i);
    Connections->Unlock();
  }
  TComponent::Notification(component, operation);
}

// ---- module-level operations ----------------------------------------------------

void OpenQuery(TAdoConn* connection, const std::string& sql, IARQueryPtr& query)
{
  query = nullptr;
  TARQuery* q = Create<TARQuery>(nullptr);
  try {
    q->SQL()->SetText(sql);
    q->SetConnection(connection);
    q->Open();
  } catch (...) {
    TObject::Free(q);
    throw;
  }
  query = IARQueryPtr(static_cast<IARQuery*>(q));
}

void ReleaseQuery(TARQuery* query)
{
  if (!query) return;
  IARQueryPtr ref(static_cast<IARQuery*>(query));
}

TAdoConn* DefConnection()
{
  // The original met a missing context with an access violation, which its
  // callers swallowed; here it is an ordinary error.
  TDbManager* manager = HostDbManager();
  if (!manager) throw TExceptDbManager("没有数据库连接管理器！");
  return manager->GetConnection("Def");
}

bool OpenDefQuery(const std::string& sql, IARQueryPtr& query)
{
  bool result = false;
  try {
    IARQueryPtr local;
    OpenQuery(DefConnection(), sql, local);
    query = local;
    result = true;
  } catch (const std::exception& e) {
    KeepFailure(e.what());
  } catch (...) {
    KeepFailure("未知错误！");
  }
  return result;
}

namespace {

int DefRowCount(const std::string& sql)
{
  IARQueryPtr query;
  return OpenDefQuery(sql, query) ? query->GetQuery()->RecordCount() : -1;
}

// The host context operations' statements run here (plugin/untSysParam.h):
// installed as this unit loads, into a pointer that is constant-initialised.
[[maybe_unused]] const bool kHostRowCountInstalled = (SetHostRowCount(&DefRowCount), true);

}  // namespace

std::string TakeDefQueryFailure()
{
  std::string message;
  std::lock_guard g(FailureLock);
  message.swap(LastDefQueryFailure);
  return message;
}
