// The Oracle kind's stand-in for the tests: a database of its own on the
// MariaDB server of TALVENOR_TEST_MARIADB (scripts/mariadb-test-server), in
// MariaDB's Oracle mode with the empty text as NULL, reached as a site
// reaches Oracle: a provider name of the Oracle kind, the ODBC bridge and
// Debian's MariaDB ODBC driver.
#pragma once

#include <optional>
#include <string>

// "host=H port=P user=U password=X" of TALVENOR_TEST_MARIADB; none when unset.
std::optional<std::string> MariaDbTestServer();

class TOracleStandIn {
public:
  // Creates the database on SERVER (MariaDbTestServer's parameters) and the
  // host schema in it, as an Oracle site holds it. Raises std::runtime_error
  // or EDatabaseError when it cannot.
  explicit TOracleStandIn(const std::string& server);
  // Drops the database.
  ~TOracleStandIn();
  TOracleStandIn(const TOracleStandIn&) = delete;
  TOracleStandIn& operator=(const TOracleStandIn&) = delete;

  // The connection string a site would write, with the Oracle provider name.
  const std::string& ConnectionString() const { return FConnectionString; }
  // Copies every table of the SQLite host database FILE (read through the
  // system's own SQLite connection) into this database with bound
  // parameters, each empty text as NULL, as Oracle stores it. Raises as the
  // constructor does; nothing is committed unless every row is.
  void LoadFrom(const std::string& sqliteFile);

private:
  std::string Odbc(const std::string& database) const;

  std::string FHost, FPort, FUser, FPassword, FDatabase, FConnectionString;
};
