// TADOConnection: a named database connection opened from an ADO-style
// connection string. The engine follows the provider: SQLite files, a
// PostgreSQL server, or ODBC for every other provider.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ado/AdoRoutes.h"
#include "platform/ado/ConnectionString.h"
#include "platform/classes/Component.h"

// A database or driver failed. DriverText and DatabaseText are the two texts
// the engine reports; neither ever contains the connection's password.
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

class EADOError : public EDatabaseError {
public:
  EADOError(std::string message, std::string driverText, std::string databaseText, std::string nativeError)
      : EDatabaseError(std::move(message)),
        FDriverText(std::move(driverText)),
        FDatabaseText(std::move(databaseText)),
        FNativeError(std::move(nativeError))
  {
  }
  const std::string& DriverText() const { return FDriverText; }
  const std::string& DatabaseText() const { return FDatabaseText; }
  // SQLSTATE on PostgreSQL, the engine's error number elsewhere.
  const std::string& NativeError() const { return FNativeError; }

private:
  std::string FDriverText, FDatabaseText, FNativeError;
};

struct TAdoConnectionState;  // engine side, per-thread connections

class TADOConnection : public TComponent {
  T_CLASS(TADOConnection, TComponent)
public:
  explicit TADOConnection(TComponent* owner);
  ~TADOConnection() override;
  void BeforeDestruction() override;

  const std::string& ConnectionString() const { return FConnectionString; }
  // Closes the connection (on every thread) when the string changes.
  void SetConnectionString(const std::string& value);
  // The provider as the string names it; "MSDASQL" (ODBC) when it names none.
  std::string Provider() const;
  void SetProvider(const std::string& value);
  // The route the provider takes (AdoRoutes.h).
  TAdoEngine Engine() const;

  // The database system behind the connection as its engine names it:
  // "SQLite", "PostgreSQL", or what the ODBC driver reports (SQL_DBMS_NAME).
  // Opens the connection when needed; raises EDatabaseError when it cannot.
  std::string DbmsName();
  // The ODBC driver the string names: Driver=, or the driver of its data
  // source (DSN=); empty when neither is known.
  std::string OdbcDriverName() const;

  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool value) { FLoginPrompt = value; }
  // Asked before connecting when LoginPrompt is set (user name, password in
  // and out). Without a handler no prompt is shown: this layer has no GUI.
  std::function<void(TADOConnection* sender, std::string& userName, std::string& password)> OnLogin;

  // Told when the calling thread's session had ended (the server restarted,
  // or ended an idle session) and was opened again for the next statement;
  // WHAT names the database as messages do. A statement that breaks is an
  // error as ever: only the one after it finds the session opened again.
  std::function<void(TADOConnection* sender, const std::string& what)> OnReconnect;

  // Seconds the engine may take to connect ("Connect Timeout" in the string).
  int ConnectionTimeout() const;

  // Connected, Open and Close act on the calling thread's connection: a
  // worker thread gets its own clone of the connection.
  bool Connected() const;
  void SetConnected(bool value);
  void Open();
  void Close();

  // The connection string with its password replaced by "***", for display.
  std::string DisplayConnectionString() const;

  // Runs a statement that returns no rows; returns the rows affected (-1 when
  // the engine does not say). Opens the connection when needed.
  int ExecuteSQL(const std::string& sql);

  // While set, a connection that goes (freed, or given another string)
  // leaves its open session on the main thread to the next connection of
  // this process with the same string, reset first, where its route can
  // reset one (PostgreSQL): a worker that signs in to one desk after another
  // keeps one session instead of a new one per desk. Set only in the
  // process's own module; Drop closes what is kept.
  static void KeepSessions(bool keep);
  static void DropKeptSessions();

  // For TADOQuery: the state shared with the engine side.
  TAdoConnectionState& State() { return *FState; }

private:
  void CloseAll();

  std::string FConnectionString;
  bool FLoginPrompt = true;
  std::shared_ptr<TAdoConnectionState> FState;
};
