#include <gtest/gtest.h>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/ConnectionString.h"

TEST(ConnectionString, ParsesPairsQuotesAndBraces)
{
  auto cs = TConnectionString::Parse(
      " Provider = SQLOLEDB.1 ;Password=\"a;b\"\"c\";User ID='x''y';Driver={SQLite3};Data Source=C:\\a b\\c.db;;");
  ASSERT_EQ(cs.Pairs().size(), 5u);
  EXPECT_EQ(cs.Value("provider"), "SQLOLEDB.1");
  EXPECT_EQ(cs.Value("PASSWORD"), "a;b\"c");
  EXPECT_EQ(cs.Value("User ID"), "x'y");
  EXPECT_EQ(cs.Value("Driver"), "SQLite3");
  EXPECT_EQ(cs.Value("Data Source"), "C:\\a b\\c.db");
  EXPECT_EQ(cs.Value("absent"), "");
  // Round trip keeps every value.
  auto again = TConnectionString::Parse(cs.ToString());
  EXPECT_EQ(again.Pairs(), cs.Pairs());
  auto odbc = TConnectionString::Parse(cs.ToString(true));
  EXPECT_EQ(odbc.Pairs(), cs.Pairs());
}

TEST(ConnectionString, RejectsMalformedText)
{
  for (const char* bad : {"Provider", "Password=\"open", "Driver={x", "=value", "Password=\"a\"b"})
    EXPECT_THROW(TConnectionString::Parse(bad), EConnectionStringError) << bad;
}

TEST(ConnectionString, MasksEverySecret)
{
  auto cs = TConnectionString::Parse("Provider=PostgreSQL;Password=s3cret;PWD=other;User ID=bob");
  std::string shown = cs.Masked();
  EXPECT_EQ(shown.find("s3cret"), std::string::npos);
  EXPECT_EQ(shown.find("other"), std::string::npos);
  EXPECT_NE(shown.find("bob"), std::string::npos);
  TADOConnection conn(nullptr);
  conn.SetConnectionString("Provider=PostgreSQL;Password=s3cret");
  EXPECT_EQ(conn.DisplayConnectionString().find("s3cret"), std::string::npos);
}

TEST(AdoConnection, ProviderAndEngineFollowTheString)
{
  struct Case {
    const char* text;
    const char* provider;
    TAdoEngine engine;
  } cases[] = {
      {"Provider=SQLite;Data Source=x.db", "SQLite", TAdoEngine::SQLite},
      {"Provider=PostgreSQL;Host=h", "PostgreSQL", TAdoEngine::PostgreSQL},
      {"Provider=SQLOLEDB;Driver=FreeTDS", "SQLOLEDB", TAdoEngine::ODBC},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Driver=x", "Microsoft.Jet.OLEDB.4.0", TAdoEngine::ODBC},
      {"Provider=OraOLEDB.Oracle;Driver=x", "OraOLEDB.Oracle", TAdoEngine::ODBC},
      {"Provider=MSDAORA;Driver=x", "MSDAORA", TAdoEngine::ODBC},
      {"DSN=site", "MSDASQL", TAdoEngine::ODBC},
  };
  for (const Case& c : cases) {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(c.text);
    EXPECT_EQ(conn.Provider(), c.provider) << c.text;
    EXPECT_EQ(conn.Engine(), c.engine) << c.text;
  }
  TADOConnection conn(nullptr);
  conn.SetConnectionString("Data Source=a.db");
  conn.SetProvider("SQLite");
  EXPECT_EQ(conn.Provider(), "SQLite");
  EXPECT_EQ(TConnectionString::Parse(conn.ConnectionString()).Value("Data Source"), "a.db");
}
