#include "platform/ado/AdoConnection.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <filesystem>

#include "platform/ado/AdoBackend.h"
#include "platform/ado/AdoPrivate.h"
#include "platform/classes/ClassInfo.h"

constinit const TClassInfo TADOConnection::ClassInfo_ = ComponentClass<TADOConnection>("TADOConnection");

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Removes a worker thread's Qt connections when the thread ends: Qt keeps
// them in a global registry and they must not outlive their thread.
struct TThreadCleaner {
  std::vector<std::pair<std::weak_ptr<TAdoConnectionState>, QString>> Items;
  ~TThreadCleaner()
  {
    const auto tid = std::this_thread::get_id();
    for (auto& [weak, name] : Items) {
      if (auto state = weak.lock()) {
        std::lock_guard g(state->Lock);
        auto it = state->Names.find(tid);
        if (it != state->Names.end() && it->second == name) state->Names.erase(it);
      }
      if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
    }
  }
};
thread_local TThreadCleaner ThreadCleaner;

// Every key must mean something to the route: ADO's own keys and the ones
// its backend knows. The message names the key only.
void CheckKeys(const TAdoRoute& route, const TConnectionString& cs)
{
  const auto& pairs = cs.Pairs();
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::string& k = pairs[i].first;
    if (IsAdoOnlyKey(k) || route.Backend().KnowsKey(k)) continue;
    throw EConnectionStringError("Connection string: " + cs.PartName(i) + " is no key that " + route.Name +
                                 " connections know (a value holding ';' must be quoted: \"...\")");
  }
}

void CheckString(const TAdoRoute& route, const TConnectionString& cs)
{
  CheckKeys(route, cs);
  route.Backend().CheckValues(cs);
}

// What messages must not show besides the secrets themselves: the value of
// an option that the engine's client takes as it stands, right after a secret
// pair, may be a password's tail (libpq repeats a bad option value). A key
// some route maps to its client's parameters is not taken so.
std::vector<std::string> ScrubList(const TConnectionString& cs)
{
  auto mapped = [](std::string_view k) {
    for (const TAdoRoute& r : Routes())
      if (r.Backend().MapsKey(k)) return true;
    return false;
  };
  std::vector<std::string> out = cs.Secrets();
  const auto& pairs = cs.Pairs();
  for (size_t i = 1; i < pairs.size(); ++i) {
    const auto& [k, v] = pairs[i];
    if (!TConnectionString::IsSecretKey(pairs[i - 1].first) || v.empty()) continue;
    if (IsAdoOnlyKey(k) || mapped(k)) continue;
    out.push_back(v);
  }
  return out;
}

// Fills DB from the connection string. Returns what the messages name, and
// in REQUIREDFILE a file that must exist before the driver opens it.
std::string Configure(QSqlDatabase& db, const TAdoRoute& route, const TConnectionString& cs, int timeout,
                      std::string& requiredFile)
{
  CheckString(route, cs);
  return route.Backend().Configure(db, cs, timeout, requiredFile);
}

}  // namespace

bool IsAdoOnlyKey(std::string_view k)
{
  return SameText(k, "Provider") || SameText(k, "Connect Timeout") || SameText(k, "Persist Security Info");
}

bool IsOneOf(std::string_view k, std::initializer_list<std::string_view> keys)
{
  for (std::string_view m : keys)
    if (SameText(k, m)) return true;
  return false;
}

bool IsServerLoginKey(std::string_view k)
{
  return IsOneOf(k, {"Host", "Server", "Data Source", "Port", "Database", "Initial Catalog", "dbname", "User ID", "UID",
                     "User", "Username", "Password", "PWD"});
}

TServerLogin ServerLogin(const TConnectionString& cs, const char* route)
{
  TServerLogin out;
  out.Host = cs.FirstOf({"Host", "Server", "Data Source"});
  out.Database = cs.FirstOf({"Database", "Initial Catalog", "dbname"});
  out.User = cs.FirstOf({"User ID", "UID", "User", "Username"});
  out.Password = cs.FirstOf({"Password", "PWD"});
  if (std::string port = cs.FirstOf({"Port"}); !port.empty()) {
    int32_t p;
    if (!TryStrToInt(port, p) || p <= 0 || p > 65535)
      throw EConnectionStringError(std::string(route) + " connection string: the Port is no number from 1 to 65535");
    out.Port = p;
  }
  return out;
}

std::string Scrub(std::string text, const std::vector<std::string>& secrets)
{
  for (const std::string& s : secrets) {
    if (s.empty()) continue;
    for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 3)) text.replace(p, s.size(), "***");
  }
  return text;
}

void RaiseAdoError(const std::string& context, const QSqlError& error, const std::vector<std::string>& secrets)
{
  std::string driver = Scrub(S(error.driverText()), secrets);
  std::string database = Scrub(S(error.databaseText()), secrets);
  std::string msg = context;
  if (!database.empty()) msg += ": " + database;
  if (!driver.empty()) msg += (database.empty() ? ": " : " (") + driver + (database.empty() ? "" : ")");
  throw EADOError(Scrub(msg, secrets), driver, database, S(error.nativeErrorCode()));
}

// ---- kept sessions -------------------------------------------------------------

namespace {

// Open sessions that connections left for the next of the same string
// (TADOConnection::KeepSessions). Only this module's copy of the layer keeps
// any: the connections that take and leave them are its own.
struct TKeptSession {
  std::string Key;
  QString Name;
  std::string Description, RequiredFile;
};
std::mutex gKeptLock;
bool gKeepSessions = false;
std::vector<TKeptSession> gKept;
constexpr size_t kMostKept = 4;

bool OnMainThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Empty when CONN's sessions are never kept: prompted logins may change
// user and password, and an ODBC driver's session state is its own.
std::string KeyOf(const TADOConnection& conn)
{
  if ((conn.LoginPrompt() && conn.OnLogin) || !Route(conn.Engine()).Keepable) return std::string();
  return std::string(Route(conn.Engine()).QtDriver) + '\n' + std::to_string(conn.ConnectionTimeout()) + '\n' +
         conn.ConnectionString();
}

bool TakeKept(const std::string& key, TKeptSession& out)
{
  if (key.empty() || !OnMainThread()) return false;
  std::lock_guard g(gKeptLock);
  auto it = std::find_if(gKept.begin(), gKept.end(), [&](const TKeptSession& k) { return k.Key == key; });
  if (it == gKept.end()) return false;
  out = *it;
  gKept.erase(it);
  return true;
}

// Brings a kept session back to its start; false when it cannot be.
bool ResetKept(QSqlDatabase& db, TAdoEngine engine)
{
  QSqlQuery q(db);
  for (const char* statement : Route(engine).Reset)
    if (!q.exec(QString::fromUtf8(statement))) return false;
  for (const TAdoSetup& step : Route(engine).Setup)
    if (!q.exec(Q(step.Statement)) && step.Required) return false;
  return true;
}

}  // namespace

// ---- per-thread connections ---------------------------------------------------

QSqlDatabase TAdoConnectionState::Database(TADOConnection& conn, bool open)
{
  const auto tid = std::this_thread::get_id();
  QString name;
  {
    std::lock_guard g(Lock);
    auto it = Names.find(tid);
    if (it != Names.end()) name = it->second;
  }
  TConnectionString cs = TConnectionString::Parse(conn.ConnectionString());
  TAdoEngine engine = conn.Engine();
  bool kept = false;
  if (TKeptSession k; name.isEmpty() && TakeKept(KeyOf(conn), k)) {
    std::lock_guard g(Lock);
    name = k.Name;
    Names[tid] = name;
    Description = k.Description;
    RequiredFile = k.RequiredFile;
    SessionKey = k.Key;
    ThreadCleaner.Items.emplace_back(weak_from_this(), name);
    kept = true;
  }
  if (name.isEmpty()) {
    const char* driver = Route(engine).QtDriver;
    if (!QSqlDatabase::isDriverAvailable(driver))
      throw EDatabaseError(std::string("The database driver ") + driver +
                           " is not available (its Qt SQL plug-in is missing, or no application object exists)");
    {
      std::lock_guard g(Lock);
      name = QStringLiteral("talvenor-ado-%1-%2").arg(reinterpret_cast<quintptr>(this)).arg(++Serial);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    std::string what, requiredFile;
    try {
      what = Configure(db, Route(engine), cs, conn.ConnectionTimeout(), requiredFile);
    } catch (...) {
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name);
      throw;
    }
    std::lock_guard g(Lock);
    Names[tid] = name;
    Description = what;
    RequiredFile = requiredFile;
    SessionKey = KeyOf(conn);
    ThreadCleaner.Items.emplace_back(weak_from_this(), name);
  }
  QSqlDatabase db = QSqlDatabase::database(name, false);
  if (kept && db.isOpen()) {
    if (!ResetKept(db, engine)) db.close();  // opened afresh below
    std::vector<std::string> secrets = ScrubList(cs);
    if (!db.password().isEmpty()) secrets.push_back(S(db.password()));
    std::lock_guard g(Lock);
    Secrets = secrets;
  }
  // A session that the server ended while the connection was idle (a
  // restart, an idle time-out) is opened again for the first statement of a
  // command; one that broke under an earlier statement (Qt counts it closed,
  // and keeps it until it is closed) for the next statement, as ever. Either
  // way the connection says so.
  bool lost = false;
  if (open) {
    const bool first = Armed.exchange(false);
    RearmAfterEvents();
    const TAdoBackend& backend = Backend(engine);
    if (db.isOpen()) lost = first && backend.SessionLost(db);
    else lost = backend.HadSession(db);
    if (lost) db.close();
  }
  if (open && !db.isOpen()) {
    std::string user = S(db.userName());
    std::string password = S(db.password());
    if (conn.LoginPrompt() && conn.OnLogin) {
      conn.OnLogin(&conn, user, password);
      db.setUserName(Q(user));
      db.setPassword(Q(password));
    }
    std::vector<std::string> secrets = ScrubList(cs);
    if (!password.empty()) secrets.push_back(password);
    {
      std::lock_guard g(Lock);
      Secrets = secrets;
    }
    std::string what, requiredFile;
    {
      std::lock_guard g(Lock);
      what = Description;
      requiredFile = RequiredFile;
    }
    std::error_code ec;
    if (!requiredFile.empty() && !std::filesystem::exists(requiredFile, ec))
      throw EDatabaseError("Cannot open the " + what + ": the SQLite database file '" + requiredFile +
                           "' does not exist");
    if (!db.open()) RaiseAdoError("Cannot open the " + what, db.lastError(), secrets);
    QSqlQuery setup(db);
    for (const TAdoSetup& step : Route(engine).Setup)
      if (!setup.exec(Q(step.Statement)) && step.Required)
        RaiseAdoError("Cannot set up the " + what, setup.lastError(), secrets);
    if (lost && conn.OnReconnect) conn.OnReconnect(&conn, what);
  }
  return db;
}

void TAdoConnectionState::RearmAfterEvents()
{
  auto* app = QCoreApplication::instance();
  if (!app || RearmPending.exchange(true)) return;
  std::weak_ptr<TAdoConnectionState> weak = weak_from_this();
  QMetaObject::invokeMethod(
      app,
      [weak] {
        if (auto state = weak.lock()) {
          state->Armed = true;
          state->RearmPending = false;
        }
      },
      Qt::QueuedConnection);
}

bool TAdoConnectionState::IsOpen()
{
  QString name;
  {
    std::lock_guard g(Lock);
    auto it = Names.find(std::this_thread::get_id());
    if (it == Names.end()) return false;
    name = it->second;
  }
  return QSqlDatabase::database(name, false).isOpen();
}

void TAdoConnectionState::CloseThisThread()
{
  QString name;
  {
    std::lock_guard g(Lock);
    auto it = Names.find(std::this_thread::get_id());
    if (it == Names.end()) return;
    name = it->second;
  }
  QSqlDatabase::database(name, false).close();
}

void TAdoConnectionState::RemoveAll()
{
  std::map<std::thread::id, QString> names;
  TKeptSession keep;
  {
    std::lock_guard g(Lock);
    names.swap(Names);
    DbmsName.clear();
    keep = {SessionKey, QString(), Description, RequiredFile};
  }
  for (auto& [tid, name] : names) {
    if (!QSqlDatabase::contains(name)) continue;
    if (!keep.Key.empty() && tid == std::this_thread::get_id() && OnMainThread() &&
        QSqlDatabase::database(name, false).isOpen()) {
      std::lock_guard g(gKeptLock);
      if (gKeepSessions) {
        keep.Name = name;
        gKept.push_back(keep);
        if (gKept.size() <= kMostKept) continue;
        name = gKept.front().Name;  // the oldest goes instead
        gKept.erase(gKept.begin());
      }
    }
    QSqlDatabase::removeDatabase(name);
  }
}

// ---- TADOConnection -------------------------------------------------------------

void TADOConnection::KeepSessions(bool keep)
{
  {
    std::lock_guard g(gKeptLock);
    gKeepSessions = keep;
  }
  if (!keep) DropKeptSessions();
}

void TADOConnection::DropKeptSessions()
{
  std::vector<TKeptSession> kept;
  {
    std::lock_guard g(gKeptLock);
    kept.swap(gKept);
  }
  for (const TKeptSession& k : kept)
    if (QSqlDatabase::contains(k.Name)) QSqlDatabase::removeDatabase(k.Name);
}

TADOConnection::TADOConnection(TComponent* owner) : TComponent(owner), FState(std::make_shared<TAdoConnectionState>())
{
}

TADOConnection::~TADOConnection() { CloseAll(); }

void TADOConnection::BeforeDestruction()
{
  CloseAll();
  TComponent::BeforeDestruction();
}

void TADOConnection::CloseAll()
{
  if (FState) FState->RemoveAll();
}

void TADOConnection::SetConnectionString(const std::string& value)
{
  if (value == FConnectionString) return;
  CloseAll();
  FConnectionString = value;
}

std::string TADOConnection::Provider() const
{
  TConnectionString cs = TConnectionString::Parse(FConnectionString);
  std::string p = cs.Value("Provider");
  return p.empty() ? std::string("MSDASQL") : p;
}

void TADOConnection::SetProvider(const std::string& value)
{
  TConnectionString cs = TConnectionString::Parse(FConnectionString);
  cs.Remove("Provider");
  TConnectionString out;
  out.Set("Provider", value);
  for (const auto& [k, v] : cs.Pairs()) out.Set(k, v);
  SetConnectionString(out.ToString());
}

TAdoEngine TADOConnection::Engine() const { return RouteOf(Provider()).Engine; }

std::string TADOConnection::DbmsName()
{
  // Only the bridge leaves the answer to what lies behind it.
  if (!Route(Engine()).Bridge) return Backend(Engine()).DbmsName(QSqlDatabase());
  {
    std::lock_guard g(FState->Lock);
    if (!FState->DbmsName.empty()) return FState->DbmsName;
  }
  std::string name = Backend(Engine()).DbmsName(FState->Database(*this, true));
  std::lock_guard g(FState->Lock);
  FState->DbmsName = name;
  return name;
}

std::string TADOConnection::OdbcDriverName() const
{
  return Backend(Engine()).DriverName(TConnectionString::Parse(FConnectionString));
}

int TADOConnection::ConnectionTimeout() const
{
  std::string v = TConnectionString::Parse(FConnectionString).Value("Connect Timeout");
  int32_t t;
  if (!v.empty() && TryStrToInt(v, t) && t > 0) return t;
  return 15;  // the ADO default
}

bool TADOConnection::Connected() const { return FState->IsOpen(); }

void TADOConnection::SetConnected(bool value)
{
  if (value) Open();
  else Close();
}

void TADOConnection::Open() { FState->Database(*this, true); }

void TADOConnection::Close() { FState->CloseThisThread(); }

std::string TADOConnection::DisplayConnectionString() const
{
  try {
    // A key the engine does not know, or a value it refuses, may be a
    // password's tail; so may an option's value right after the password.
    TConnectionString cs = TConnectionString::Parse(FConnectionString);
    CheckString(Route(Engine()), cs);
    return Scrub(cs.Masked(), ScrubList(cs));
  } catch (const EConnectionStringError&) {
    return "(unreadable connection string)";
  }
}

int TADOConnection::ExecuteSQL(const std::string& sql)
{
  QSqlDatabase db = FState->Database(*this, true);
  std::vector<std::string> secrets;
  {
    std::lock_guard g(FState->Lock);
    secrets = FState->Secrets;
  }
  if (TAdoBackend::TRun run; Backend(Engine()).Run(db, sql, false, "Statement failed", run, secrets))
    return run.RowsAffected;
  QSqlQuery q(db);
  if (!q.exec(Q(sql))) RaiseAdoError("Statement failed", q.lastError(), secrets);
  return q.numRowsAffected();
}
