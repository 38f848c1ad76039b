// The report's vocabulary: the codes its statements test, the words and
// captions they write, the department values and system parameter it reads,
// its templates and the names of what it makes. The window, the layouts, the
// host, the office and the generator all ask here; a code or a caption
// written a second time elsewhere drifts.
//
// A leaf: it depends on nothing, so every program may link it.
#pragma once

#include <cstddef>
#include <string>

// ---- fund natures (mid) -----------------------------------------------------

inline constexpr const char* kFundPublicBudget = "11";
inline constexpr const char* kFundGovernmentFunds = "12";
inline constexpr const char* kFundSpecialAccount = "21";
inline constexpr const char* kFundStateCapital = "31";

// The word of a fund-nature code in the detail title; empty for other codes.
std::string FundNatureWord(const std::string& mid);
// Whether the stored code CODE is KNOWN: CHAR columns hand codes back padded
// with blanks ("31 " from a CHAR(3) column), which the engines' own
// comparisons ignore, so the report's do too.
bool IsCode(const std::string& code, const char* known);

// ---- expenditure kinds (ipid) and payment kinds (pid) -----------------------

inline constexpr const char* kItemBasic = "11";
inline constexpr const char* kItemProject = "12";
// The state-capital table's three kinds; the summary counts the first two
// with basic and project expenditure.
inline constexpr const char* kItemCapital = "17";
inline constexpr const char* kItemExpense = "18";
inline constexpr const char* kItemOther = "19";
// Lines of this kind count nowhere in the summary and the fund-nature list.
inline constexpr const char* kItemLeftOut = "22";

inline constexpr const char* kPayDirect = "10";
inline constexpr const char* kPayAuthorised = "20";
// Paid through its former channel for now: the tables show the paid text.
inline constexpr const char* kPayFormerChannel = "31";

// The budget types as the window's list shows them (its form holds the list):
// FBType "0" and "1", the list's first and second entries.
inline constexpr const char* kControlFiguresText = "控制数";
inline constexpr const char* kBudgetFiguresText = "预算数";

// The summary and the fund-nature list count only lines of this budget kind (BKid).
inline constexpr const char* kBudgetKindCounted = "21";
// The lines of this status are the detail table's (and the list's after a budget-type change).
inline constexpr const char* kStatusCounted = "1";

// ---- the summary's total rows -----------------------------------------------

// The captions the summary statement writes on its fund natures' total rows;
// the summary layout knows those rows by them.
inline constexpr const char* kPublicBudgetTotal = "公共财政预算合计";
inline constexpr const char* kGovernmentFundsTotal = "政府性基金合计";
inline constexpr const char* kSpecialAccountTotal = "财政专户管理资金合计";
inline constexpr const char* kStateCapitalTotal = "国有资本经营预算合计";
// After the department's name (and the level name): a total row's caption.
inline constexpr const char* kTotalTail = "合计";

// ---- the signed-in department -----------------------------------------------

// The values of the host's department record, in the host's order.
enum TDepartmentField {
  dfCode = 0,
  dfParent = 1,
  dfLeafFlag = 2,
  dfName = 3,
  dfClass = 4,
  dfSpecialAccount = 5,
};
// The user's level flag: signed in for the whole department (at its own
// office), or for the unit alone.
inline constexpr const char* kDeptLevelFlag = "1";
inline constexpr const char* kUnitLevelFlag = "0";
// FLevelName of a department-level user.
inline constexpr const char* kDeptLevelName = "部门";

// Unit codes grow by three characters a level.
inline constexpr size_t kCodeLevelWidth = 3;
// A department's own office: the department's code and this.
inline constexpr const char* kOfficeCodeSuffix = "001";
// The department code without its last three characters; empty for three or fewer.
std::string DeptCodePrefix(const std::string& deptCode);
// A department's own office: six characters ending in "001".
bool IsDeptOfficeCode(const std::string& code);

// ---- system parameters and templates ----------------------------------------

// System parameter 11: the templates' folder, ending in '/'.
inline constexpr int kTemplatesFolderParam = 11;
// The host's named parameter that shows the fund-nature choice, and its value
// that does; the host's settings file ([report]) takes the same words.
inline constexpr const char* kFundNaturesParam = "fund_natures";
inline constexpr const char* kFundNaturesVisible = "visible";
// Template file names, joined directly to the template folder.
extern const char* const kSumTemplateFile;
extern const char* const kStateDetailTemplateFile;  // fund nature "31"
extern const char* const kDetailTemplateFile;       // any other

// The templates' heading: the cell of the row that numbers the columns (甲,
// 乙, …) in the first column, and the caption over the amounts' column.
// What reads a made table back finds its lines by them.
inline constexpr const char* kNumberedHeadingText = "甲";
inline constexpr const char* kAmountHeadingText = "金额";

// The first row a layout appends below its template (whose last row is 7).
inline constexpr int kFirstDataRow = 8;

// ---- titles and file names ---------------------------------------------------

// The summary's title for DEPTNAME and the budget year YEAR.
std::string SumTitle(const std::string& deptName, int year);
// The detail table's title; FUNDWORD is the fund nature's word.
std::string DetailTitle(const std::string& deptName, int year, const std::string& fundWord);
// The caption over the amounts of both tables.
std::string BudgetCompositionCaption(int year);
// The name an export is offered under, before it is made safe: PART names
// the table (the fund nature, or "汇总" for the summary) and any tag after it.
std::string ExportFileName(const std::string& deptName, int year, const std::string& bTypeText,
                           const std::string& part);
// The summary's name where a fund nature's would stand: in its file's name
// and in the office's manifest.
inline constexpr const char* kSummaryName = "汇总";
