// Named ADO connections, self-freeing queries and the one way the report
// runs a statement.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoQuery.h"
#include "platform/classes/Interfaces.h"
#include "plugin/untObjectStringList.h"

class TAdoConn : public TADOConnection {
  T_CLASS(TAdoConn, TADOConnection)
public:
  explicit TAdoConn(TComponent* owner) : TADOConnection(owner) {}

  int32_t FReserved = 0;  // never read or written by this system
  // The upper-cased provider as the last database-kind test saw it.
  std::u16string FProviderText;
};

class TARQuery;

extern const TGUID IID_IARQuery;  // {DEA3183F-28EB-4F96-AF59-650794C3F468}

class IARQuery : public IInterface {
public:
  virtual TARQuery* GetQuery() = 0;

protected:
  ~IARQuery() = default;
};

using IARQueryPtr = TInterfacePtr<IARQuery>;

// A query that frees itself when its last IARQuery reference goes.
class TARQuery : public TADOQuery, public IARQuery {
  T_CLASS(TARQuery, TADOQuery)
public:
  explicit TARQuery(TComponent* owner);
  ~TARQuery() override;
  void BeforeDestruction() override;

  int32_t QueryInterface(const TGUID& iid, void** obj) override;
  int32_t _AddRef() override;
  int32_t _Release() override;
  TARQuery* GetQuery() override { return this; }

  int32_t RefCount() const { return FRefCount.load(); }
  bool Destroying() const { return FDestroying; }

private:
  std::atomic<int32_t> FRefCount{0};
  bool FDestroying = false;
};

class TExceptDbManager : public Exception {
public:
  using Exception::Exception;
};

// The host's manager of named connections.
class TDbManager : public TComponent {
  T_CLASS(TDbManager, TComponent)
public:
  explicit TDbManager(TComponent* owner);
  ~TDbManager() override;
  void BeforeDestruction() override;

  bool LoginPrompt = false;
  TObjectStringList* Connections;
  std::u16string ConnectionString;

  int IndexOfConnection(const std::string& name);
  TAdoConn* NewConnection(TComponent* owner);
  void AddConnection(TAdoConn* connection, const std::string& name);
  TAdoConn* GetConnection(const std::string& name);

  void Notification(TComponent* component, TOperation operation) override;

private:
  void FreeOwnConnections();
};

// Runs SQL on CONNECTION; QUERY holds the open query as its only reference.
// Errors pass to the caller and leave QUERY empty.
void OpenQuery(TAdoConn* connection, const std::string& sql, IARQueryPtr& query);
// Takes one reference on QUERY and drops it: frees a query nobody holds.
void ReleaseQuery(TARQuery* query);
// The connection "Def" of the host context's connection manager.
TAdoConn* DefConnection();
// True with QUERY holding the open result set; false on any error, which is
// swallowed, with QUERY left as it was.
bool OpenDefQuery(const std::string& sql, IARQueryPtr& query);
// The message of the last OpenDefQuery that failed since
// the previous call, which forgets it; empty when none failed. The answer
// of OpenDefQuery stays a bare false: callers that must not show a failure
// as an empty table ask here.
std::string TakeDefQueryFailure();
