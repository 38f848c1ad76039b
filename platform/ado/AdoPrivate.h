// Engine side of the ADO components (Qt SQL). Not for the system's code.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ado/AdoConnection.h"

struct TAdoConnectionState : std::enable_shared_from_this<TAdoConnectionState> {
  std::mutex Lock;
  // Qt connections belong to the thread that opened them: one per thread.
  std::map<std::thread::id, QString> Names;
  std::vector<std::string> Secrets;  // scrubbed from every message
  int Serial = 0;
  std::string Description;  // what messages call the database
  std::string SessionKey;   // which kept sessions it may take and leave
  std::string DbmsName;     // the engine's answer, once asked
  // A SQLite file reached through ODBC: checked before every open, as the
  // driver would otherwise create it.
  std::string RequiredFile;
  // A session that the server ended while idle is opened again only for the
  // first statement since the event loop last ran (the start of a user's
  // command or a batch step): inside a command, the statement meets the
  // ended session and fails, as one error of that command.
  std::atomic<bool> Armed{true};
  std::atomic<bool> RearmPending{false};

  // The calling thread's Qt connection for CONN, opened when OPEN is set and
  // it is not open yet. Raises EADOError when it cannot be opened.
  QSqlDatabase Database(TADOConnection& conn, bool open);
  bool IsOpen();
  // Arms the reconnection again once the application's event loop runs.
  void RearmAfterEvents();
  void CloseThisThread();
  void RemoveAll();
};

// An EADOError from a Qt error: message, driver and database text, scrubbed.
[[noreturn]] void RaiseAdoError(const std::string& context, const QSqlError& error,
                                const std::vector<std::string>& secrets);
std::string Scrub(std::string text, const std::vector<std::string>& secrets);
// The keys ADO itself takes, which no engine's client sees.
bool IsAdoOnlyKey(std::string_view key);
bool IsOneOf(std::string_view key, std::initializer_list<std::string_view> keys);

// What a server route's string names by ADO's keys (Host or Server or Data
// Source, Port, Database or Initial Catalog or dbname, User ID or UID or User
// or Username, Password or PWD), the first key of each given taking it.
struct TServerLogin {
  std::string Host, Database, User, Password;
  int Port = -1;  // none given
};
bool IsServerLoginKey(std::string_view key);
// Raises EConnectionStringError, naming ROUTE, when the Port is no number
// from 1 to 65535.
TServerLogin ServerLogin(const TConnectionString& cs, const char* route);
