// The report window's filters, titles and its two statements, apart from the
// window: the window owns a TReportState and calls these with it.
#pragma once

#include <string>
#include <vector>

#include "data/untSqlDialect.h"
#include "report/untReportVocabulary.h"

class TComboBox;

struct TReportState {
  std::string FBType;      // "0" control figures, "1" budget figures
  std::string FDeptCode;   // unit-code prefix of the signed-in department
  std::string FLevelName;  // "部门" for a department-level user
  std::string FSumTitle, FDetailTitle, FSubTitle;
};

// The first character of PREFIX that a LIKE pattern of some engine reads as
// a wildcard, an escape or a set: % _ [ ] \ * ? # (backslash is
// PostgreSQL's default escape, the last three are Access's wildcards);
// 0 when there is none. Such a prefix would match other departments' units.
char LikeWildcardIn(const std::string& prefix);

// Which handler builds the fund-nature list filter: the one run when the
// window is shown, or the one after a budget-type change (counts status '1' only).
enum class TListFilterKind { FormShow, BTypeChange };
// The condition on busibudgetadj behind the fund-nature list.
std::string BuildListFilter(const TReportState& state, TListFilterKind kind);
// Fills COMBO with "<全部>" and the top-level fund natures the filter finds;
// CODES receives each entry's fund-nature code (empty for "<全部>").
int FillFundNatureList(TComboBox* combo, const TReportState& state, TListFilterKind kind,
                       std::vector<std::string>* codes = nullptr);

// The code of the fund nature named FUNDNATURENAME (a database trip); empty
// when there is none, as for "<全部>".
std::string FundNatureCode(const std::string& fundNatureName);
// Sets the three titles for the fund nature FUNDNATURENAME and the budget
// type shown as BTYPETEXT (kControlFiguresText or kBudgetFiguresText).
void BuildTitles(TReportState& state, const std::string& fundNatureName, const std::string& bTypeText);
// The same for a fund-nature code already looked up.
void BuildTitlesForCode(TReportState& state, const std::string& fundNatureCode, const std::string& bTypeText);

// Whether unit EID has a special account ("是" in pubdept); false when unknown.
bool IsSpecialAccountUnit(const std::string& eid);

// Everything the summary statement (and the fund-nature list) depends on, once resolved.
struct TSumInputs {
  int budgetYear = 0;
  std::string deptPrefix;  // FDeptCode
  std::string bType;       // FBType
  int deptClass = 0;
};
// The summary statement for resolved inputs, with the fragments of KIND, or
// of the connection "Def" (resolved once for the whole statement).
std::string ComposeSumSQL(const TSumInputs& in, TSqlKind kind);
std::string ComposeSumSQL(const TSumInputs& in);
// Resolves the inputs from the state and the host context.
TSumInputs SumInputs(const TReportState& state);
// The summary statement for the state and the host context.
void BuildSumSQL(const TReportState& state, std::string& sql);

// The deepest class of the leaf units whose code begins with PREFIX; 0 when unknown.
int MaxLeafClass(const std::string& prefix);
// "一" to "九" for 1 to 9; empty otherwise.
std::string LevelNumeral(int n);

// Everything the detail statement depends on, once resolved.
struct TDetailInputs {
  int budgetYear = 0;
  std::string deptPrefix;  // FDeptCode
  std::string bType;       // FBType
  int deptClass = 0;
  std::string deptName;
  std::string fundNature;  // code; empty: every fund nature
  bool soleUnit = false;   // no grand-total row
  int lastLevel = 0;       // MaxLeafClass of the prefix
};
// The detail statement for resolved inputs, with the fragments of KIND, or of
// the connection "Def" (resolved once for the whole statement).
std::string ComposeDetailSQL(const TDetailInputs& in, TSqlKind kind);
std::string ComposeDetailSQL(const TDetailInputs& in);
// Resolves the inputs from the state, the host context and the database, for
// the fund nature FUNDNATURECODE (empty: every fund nature).
TDetailInputs DetailInputs(const TReportState& state, const std::string& fundNatureCode);
// The detail statement for the state, the host context and FUNDNATURENAME.
void BuildDetailSQL(const TReportState& state, const std::string& fundNatureName, std::string& sql);
