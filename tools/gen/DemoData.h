// The demo host database: a finance bureau's departments and units, budget
// subjects, items and fund natures, and budget-adjustment lines drawn from a
// seeded generator, so the same arguments always give the same data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TDemoUnit {
  std::string eid, pareid, leafflag, ename;
  int cls;
  std::string specialaccount;
};
struct TDemoMoneyKind {
  std::string mid, mname, leafflag, parmid;
};
struct TDemoCode {
  std::string code, name;
};

struct TDemoLine {
  int64_t adjid;
  int datayear;
  std::string eid, mid, bid, iid, pid, ipid, bkid, btype, btypechild, status;
  int deptclass;
  int64_t cents;  // amount in fen; the database stores yuan
};

const std::vector<TDemoUnit>& DemoUnits();
// A bureau of DEPARTMENTS generated departments (codes 101 on), each with
// UNITS units under it, its own office included (1: a sole unit), up to
// three levels deep as in the demo.
std::vector<TDemoUnit> OfficeUnits(int departments, int units);
inline constexpr int kMaxOfficeDepartments = 899;  // three-digit codes from 101
inline constexpr int kMaxOfficeUnits = 999;
const std::vector<TDemoMoneyKind>& DemoMoneyKinds();
const std::vector<TDemoCode>& DemoSubjects();
const std::vector<TDemoCode>& DemoItems();

// Draws the lines one by one; line i depends only on the seed and i.
class TLineGenerator {
public:
  explicit TLineGenerator(uint64_t seed);
  // Lines booked on UNITS, which must outlive the generator.
  TLineGenerator(uint64_t seed, const std::vector<TDemoUnit>& units);
  TDemoLine Line(int64_t index);

private:
  uint64_t FSeed;
  std::vector<const TDemoUnit*> FUnits;  // where lines are booked
};

// The amount as decimal yuan text ("-1234.05").
std::string YuanText(int64_t cents);
