// One engine's side of the ADO components, chosen once by the connection's
// route: the connection-string keys it knows and how it sets a connection up
// from them, how it runs statements (forward-only or not), how it reads rows
// and converts their values, whether its session was lost, and the name of
// the database system behind it. Statements open and run through Qt SQL;
// each backend reads its rows through its engine's own client. Not for the
// system's code.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <string>
#include <vector>

#include "platform/ado/AdoRoutes.h"
#include "platform/ado/ConnectionString.h"
#include "platform/rtl/Variant.h"

class TAdoBackend {
public:
  virtual ~TAdoBackend() = default;
  virtual TAdoEngine Engine() const = 0;
  // Whether KEY (besides ADO's own keys) means something to this route's
  // connections; the others are refused, the message naming the key only.
  virtual bool KnowsKey(std::string_view key) const = 0;
  // Whether the route maps KEY's value to a parameter of its client, which
  // then never takes it as it stands (so it is no password's tail).
  virtual bool MapsKey(std::string_view) const { return false; }
  // Refuses a value the route cannot take (EConnectionStringError); the
  // message names the key only. Keys are checked before.
  virtual void CheckValues(const TConnectionString&) const {}
  // Fills DB from CS (keys and values checked), with TIMEOUT seconds to
  // connect. Returns what the messages call the database, and in
  // REQUIREDFILE a file that must exist before the driver opens it.
  virtual std::string Configure(QSqlDatabase& db, const TConnectionString& cs, int timeout,
                                std::string& requiredFile) const = 0;
  // The driver a bridge's string names, directly or through its data
  // source; empty elsewhere.
  virtual std::string DriverName(const TConnectionString&) const { return std::string(); }
  // Whether queries run forward-only: scrollable ODBC queries open static
  // server cursors; the PostgreSQL driver reads a forward-only result row by
  // row (one result object per row), a scrollable one whole at once.
  virtual bool ForwardOnly() const = 0;
  // Runs SQL on DB through the engine's client where Qt's driver would hand
  // the client a statement it misreads: whether it gave a result, its
  // columns' names and (READ) its rows, else the rows it affected. Raises
  // EADOError with CONTEXT when it fails; false when Qt runs it.
  struct TRun {
    bool Result = false;
    std::vector<std::string> Names;
    std::vector<Variant> Cells;
    int RowsAffected = -1;
  };
  virtual bool Run(const QSqlDatabase&, const std::string& /*sql*/, bool /*read*/, const char* /*context*/,
                   TRun& /*out*/, const std::vector<std::string>& /*secrets*/) const
  {
    return false;
  }
  // Reads every row of the executed Q (COLS columns) into CELLS through the
  // engine's client, converting each value. False, with CELLS untouched,
  // when this result is not one the client can read.
  virtual bool ReadRows(QSqlQuery& q, const QSqlDatabase& db, int cols, std::vector<Variant>& cells,
                        const std::vector<std::string>& secrets) const = 0;
  // Whether DB was opened on a session that has not been closed, and whether
  // that session has ended since (the server restarted, or ended it while
  // idle). Engines that keep no session to lose say no.
  virtual bool HadSession(const QSqlDatabase&) const { return false; }
  virtual bool SessionLost(const QSqlDatabase&) const { return false; }
  // The database system as its engine names it, asked of the open DB.
  virtual std::string DbmsName(const QSqlDatabase& db) const = 0;
};

const TAdoBackend& Backend(TAdoEngine engine);

// The native handle a driver hands out (QSqlDriver/QSqlResult::handle()) as
// the client's pointer type T, which the route's driver determines; null
// when the driver gives none.
template <class T>
T DriverHandle(const QVariant& h)
{
  if (!h.isValid() || !(h.metaType().flags() & QMetaType::IsPointer) || h.metaType().sizeOf() != sizeof(T))
    return nullptr;
  return *static_cast<T const*>(h.constData());
}

// Qt's value conversions: the rows of a result whose values the engine's
// client does not read, and single values of types a backend leaves to Qt.
Variant CellFromQt(const QVariant& v);
void ReadThroughQt(QSqlQuery& q, int cols, std::vector<Variant>& cells, const std::vector<std::string>& secrets);

const TAdoBackend& SqliteBackend();
const TAdoBackend& PostgresBackend();
const TAdoBackend& MariaDbBackend();
const TAdoBackend& OdbcBackend();
