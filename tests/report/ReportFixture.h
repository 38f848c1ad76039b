// A small host database on SQLite or PostgreSQL, and the report's rows
// computed from the fixture lines in C++, for comparing with the statements.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/context/HostContext.h"
#include "tests/support/db/DbTestSupport.h"

struct TFixUnit {
  std::string eid, ename;
  int cls;
  std::string leafflag, specialaccount;
};
struct TFixKind {
  std::string mid, mname, leafflag;
};
struct TFixLine {
  int year;
  std::string eid, mid, bid, iid, pid, ipid, bkid, btype, btypechild, status;
  int deptclass;
  double money;
};

// One result row: its order number, texts and amounts in column order.
struct TReportRow {
  int orderid;
  std::vector<std::string> texts;
  std::vector<double> amounts;
};

extern const std::vector<std::string> kSumTexts, kSumAmounts, kDetailTexts, kDetailAmounts;

const std::vector<TFixUnit>& FixUnits();
const std::vector<TFixKind>& FixKinds();
const std::vector<TFixLine>& FixLines();
std::string FixName(const std::string& code);  // subject and item names

// The inputs that the statements read, as the fixture's reference sees them.
struct TRefInputs {
  int year;
  std::string prefix, bType;
  int deptClass;
  std::string deptName, mid;
  bool sole;
  int lastLevel;
};
std::vector<TReportRow> ExpectedSummary(const std::vector<TFixLine>& lines, const TRefInputs& in);
std::vector<TReportRow> ExpectedDetail(const std::vector<TFixLine>& lines, const TRefInputs& in);

// The INSERT statements of the fixture's units, fund natures, subject and
// item names, and LINES (numbered from 1).
std::vector<std::string> FixtureInserts(const std::vector<TFixLine>& lines);

// Opens SQL on "Def" and reads the named columns of every row.
std::vector<TReportRow> ReadRows(const std::string& sql, const std::vector<std::string>& texts,
                                 const std::vector<std::string>& amounts);
// Compares row by row, with amounts to a relative 1e-9.
void ExpectSameRows(const std::vector<TReportRow>& actual, const std::vector<TReportRow>& expected);

// A database of the engine with the fixture in it (or empty), and sign-ins on it.
class TReportDb {
public:
  explicit TReportDb(TSchemaEngine engine, bool fill = true);
  ~TReportDb();
  bool Skipped() const { return FSkipped; }
  const std::string& ConnectionString() const { return FConnectionString; }
  std::string PgConnInfo() const;  // of the schema, for talvenor-gen
  const std::string& SqliteFile() const { return FFile; }
  // A host context signed in as CODE with LEVELFLAG; PubVariable points to it.
  std::unique_ptr<THostContext> SignIn(const std::string& code, const std::string& levelFlag = "0", int year = 2013);
  // Replaces the data with LINES lines of talvenor-gen's demo data made
  // with SEED; false when the generator fails.
  bool FillWithDemoData(int lines, int seed);

private:
  bool FSkipped = false;
  TTempDir FDir;
  std::string FFile, FConnectionString;
  std::unique_ptr<TPgSchema> FSchema;
  std::unique_ptr<TMariaDbDatabase> FMariaDb;
};

std::string EngineName(const testing::TestParamInfo<TSchemaEngine>& info);

// The first column of the first row of SQL, run on the connection "Def".
double ScalarOnDef(const std::string& sql);
