/*
 * Checks how a connection string is split into pairs, written back, masked for display and matched
 * to an engine, and how it is refused. The first tests work on TConnectionString alone; the later
 * ones give the string to a TADOConnection and read the provider, the engine and the display text
 * from it. Setting a string is expected to succeed even when the string is bad: the refusal comes
 * from Open. Error texts are part of what is tested, since they must help the user without giving
 * away a password. Each test builds its own objects and shares no state with the others.
 */
#include <gtest/gtest.h>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/ConnectionString.h"
#include "tests/support/PasswordTailCases.h"
#include "tests/support/db/DbTestSupport.h"

// Blanks around keys and values are dropped, a doubled quote inside a quoted value stands for one,
// and braces are not part of the value. Semicolons inside quotes do not end the value.
TEST(ConnectionString, ParsesPairsQuotesAndBraces)
{
  auto cs = TConnectionString::Parse(
      " Provider = SQLOLEDB.1 ;Password=\"a;b\"\"c\";User ID='x''y';Driver={SQLite3};Data Source=C:\\a b\\c.db;;");
  // The two semicolons at the end add no pair, so five keys give exactly five pairs.
  ASSERT_EQ(cs.Pairs().size(), 5u);
  // Keys are found whatever their letter case; the text writes this one as 'Provider'.
  EXPECT_EQ(cs.Value("provider"), "SQLOLEDB.1");
  EXPECT_EQ(cs.Value("PASSWORD"), "a;b\"c");
  EXPECT_EQ(cs.Value("User ID"), "x'y");
  EXPECT_EQ(cs.Value("Driver"), "SQLite3");
  EXPECT_EQ(cs.Value("Data Source"), "C:\\a b\\c.db");
  // An absent key reads as an empty string, so Value alone cannot tell it from a key with an empty
  // value.
  EXPECT_EQ(cs.Value("absent"), "");
  // Round trip keeps every value.
  auto again = TConnectionString::Parse(cs.ToString());
  EXPECT_EQ(again.Pairs(), cs.Pairs());
  // The other form of output must be readable by the same parser too. The password a;b"c is the
  // hard case, as it needs quoting to survive.
  auto odbc = TConnectionString::Parse(cs.ToString(true));
  EXPECT_EQ(odbc.Pairs(), cs.Pairs());
}

// In turn: a part without '=', a quote never closed, a brace never closed, a value without a key,
// and text after the closing quote.
TEST(ConnectionString, RejectsMalformedText)
{
  for (const char* bad : {"Provider", "Password=\"open", "Driver={x", "=value", "Password=\"a\"b"})
    EXPECT_THROW(TConnectionString::Parse(bad), EConnectionStringError) << bad;
}

// A part without '=' is named after the key before it, never by its text;
// a key right after a password is named after the password's key.
TEST(ConnectionString, ErrorsNameTheKeyBeforeAPartWithoutKey)
{
  // An unquoted semicolon ends the value, so in 'Password=ab;cd' the part 'cd' may well be the
  // rest of the password. The message therefore names it by its place. 'cd="x' has a key of its
  // own and is still named by its place, because it follows a password, whereas 'User ID' may be
  // named directly.
  struct TCase {
    const char* text;
    const char* message;
  } cases[] = {
      {"garbage", "Connection string: its first part has no '='"},
      {"Provider=SQLite;garbage", "Connection string: the part after 'Provider' has no '='"},
      {"Password=ab;cd", "Connection string: the part after 'Password' has no '='"},
      {"Password=ab;cd=\"x", "Connection string: the part after 'Password': its value has no closing quote"},
      {"User ID=\"x", "Connection string: 'User ID': its value has no closing quote"},
      {"Provider=SQLite;=x", "Connection string: the part after 'Provider' is a value without a key"},
  };
  for (const TCase& c : cases) {
    try {
      TConnectionString::Parse(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EConnectionStringError& e) {
      // Searching backwards from position 0 can only match at the start, so this tests for a
      // prefix and lets the message go on after it.
      EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << c.text << ": " << e.Message();
    }
  }
  // The rule also holds for a string that parses well: even after a properly quoted password the
  // next key is not shown. The index counts pairs from zero.
  auto cs = TConnectionString::Parse("Provider=x;Password=\"a;b\";cd=e");
  EXPECT_EQ(cs.PartName(0), "'Provider'");
  EXPECT_EQ(cs.PartName(2), "the part after 'Password'");
}

// Every way the parser and the connection set-up refuse a string: the
// messages and the string shown for display hold no piece of the password.
TEST(ConnectionString, NoMessageHoldsAnyPieceOfThePassword)
{
  EnsureQtApp();
  for (std::string_view text : kPasswordTailCases) {
    SCOPED_TRACE(text);
    std::string said;
    TADOConnection conn(nullptr);
    // Stands outside the try block, so an exception from here would fail the test; only Open may
    // refuse the string.
    conn.SetConnectionString(std::string(text));
    try {
      conn.Open();
      ADD_FAILURE() << "opened";
    } catch (const EADOError& e) {
      // A driver's or a database's own text may quote the string it was given, so both are
      // searched along with the message.
      said += e.Message() + "|" + e.DriverText() + "|" + e.DatabaseText();
    } catch (const Exception& e) {
      said += e.Message();
    }
    // With nothing gathered the search below would find no piece and pass without having tested
    // anything.
    EXPECT_FALSE(said.empty());
    said += "|" + conn.DisplayConnectionString();
    // Provider may answer or throw for such a string; either text is searched.
    try {
      said += "|" + conn.Provider();
    } catch (const Exception& e) {
      said += "|" + e.Message();
    }
    for (std::string_view piece : kPasswordPieces) EXPECT_EQ(said.find(piece), std::string::npos) << said;
  }
}

// Each engine takes the keys it knows: libpq's own options pass through,
// anything else is refused by its key.
TEST(AdoConnection, EachEngineKnowsItsKeys)
{
  EnsureQtApp();
  struct TCase {
    const char* text;
    const char* refused;  // empty: accepted
  } cases[] = {
      {"Provider=SQLite;Data Source=x.db;Connect Timeout=3;Persist Security Info=False", ""},
      {"Provider=SQLite;Data Source=x.db;Mode=ro", "'Mode' is no key that SQLite connections know"},
      {"Provider=PostgreSQL;Host=h;sslmode=verify-full;sslrootcert=/ca.crt;passfile=/"
       "p;service=s;target_session_attrs=any",
       ""},
      {"Provider=PostgreSQL;Host=h;Colour=blue", "'Colour' is no key that PostgreSQL connections know"},
      {"Provider=SQLOLEDB;Driver=FreeTDS;Server=s;TDS_Version=7.4;Anything=1", ""},
      {"Provider=MySQL;Server=h;Port=3306;Initial Catalog=d;UID=u;PWD=p;Socket=/run/s", ""},
      {"Provider=MariaDB;Host=h;sslmode=require", "'sslmode' is no key that MariaDB connections know"},
      {"Provider=MariaDB;Host=h;Port=0", "MariaDB connection string: the Port is no number from 1 to 65535"},
  };
  for (const TCase& c : cases) {
    TADOConnection conn(nullptr);
    conn.SetConnectionString(c.text);
    const bool refused = *c.refused != 0;
    // Compares two truth values, so it fails both when a good string is shown as unreadable and
    // when a bad one is displayed.
    EXPECT_EQ(conn.DisplayConnectionString() == "(unreadable connection string)", refused) << c.text;
    if (!refused) continue;
    try {
      conn.Open();
      ADD_FAILURE() << c.text;
    } catch (const EConnectionStringError& e) {
      EXPECT_NE(e.Message().find(c.refused), std::string::npos) << e.Message();
    }
  }
}

// Both spellings of the password key have to be masked. The user name must stay readable, so
// blanking the whole string would not pass.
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

// The provider is reported as written, while several names can lead to one engine: 'MySQL' keeps
// its name but runs as MariaDB. A string with only a DSN has no provider and reports MSDASQL.
TEST(AdoConnection, ProviderAndEngineFollowTheString)
{
  struct Case {
    const char* text;
    const char* provider;
    TAdoEngine engine;
  } cases[] = {
      {"Provider=SQLite;Data Source=x.db", "SQLite", TAdoEngine::SQLite},
      {"Provider=PostgreSQL;Host=h", "PostgreSQL", TAdoEngine::PostgreSQL},
      {"Provider=MariaDB;Host=h", "MariaDB", TAdoEngine::MariaDB},
      {"Provider=MySQL;Host=h", "MySQL", TAdoEngine::MariaDB},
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
  // Adds a provider to a string that has none; the pairs already there must survive, which the
  // last check reads back from the stored text.
  conn.SetProvider("SQLite");
  EXPECT_EQ(conn.Provider(), "SQLite");
  EXPECT_EQ(TConnectionString::Parse(conn.ConnectionString()).Value("Data Source"), "a.db");
}
