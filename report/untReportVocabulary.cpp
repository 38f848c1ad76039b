/*
 * Compares stored codes, cuts unit codes by level and puts together the report's titles, captions
 * and export names. FundNatureWord tests its code through IsCode, so blank-padded codes still find
 * their word, and both titles and the export name share kReformTitle. The functions keep no state
 * between calls.
 */
#include "report/untReportVocabulary.h"

#include <string_view>

bool IsCode(const std::string& code, const char* known)
{
  const size_t end = code.find_last_not_of(' ');
  // An empty or all-blank code gives npos, which becomes length 0; "31 " gives end 1 and so the
  // two characters "31".
  return std::string_view(code).substr(0, end == std::string::npos ? 0 : end + 1) == known;
}

std::string FundNatureWord(const std::string& mid)
{
  if (IsCode(mid, kFundPublicBudget)) return "公共财政预算资金";
  if (IsCode(mid, kFundGovernmentFunds)) return "政府性基金";
  if (IsCode(mid, kFundSpecialAccount)) return "财政专户管理资金";
  if (IsCode(mid, kFundStateCapital)) return "国有资本经营预算资金";
  return std::string();
}

std::string DeptCodePrefix(const std::string& deptCode)
{
  return deptCode.size() > kCodeLevelWidth ? deptCode.substr(0, deptCode.size() - kCodeLevelWidth) : std::string();
}

bool IsDeptOfficeCode(const std::string& code)
{
  // The length test comes first because compare throws when its start, 3, lies beyond the end of a
  // shorter code.
  return code.size() == 2 * kCodeLevelWidth && code.compare(kCodeLevelWidth, kCodeLevelWidth, kOfficeCodeSuffix) == 0;
}

const char* const kSumTemplateFile = "支付范围划分汇总表cll5.cll";
const char* const kStateDetailTemplateFile = "支付范围划分明细表_国有资本cll5.cll";
const char* const kDetailTemplateFile = "支付范围划分明细表_非国有资本cll5.cll";

namespace {

const char* const kReformTitle = "年国库集中支付改革";

}  // namespace

std::string SumTitle(const std::string& deptName, int year)
{
  return deptName + std::to_string(year) + kReformTitle + "范围划分汇总建议表";
}

std::string DetailTitle(const std::string& deptName, int year, const std::string& fundWord)
{
  return deptName + std::to_string(year) + kReformTitle + fundWord + "范围划分明细建议表";
}

std::string BudgetCompositionCaption(int year) { return std::to_string(year) + "年预算构成"; }

std::string ExportFileName(const std::string& deptName, int year, const std::string& bTypeText, const std::string& part)
{
  return deptName + std::to_string(year) + kReformTitle + bTypeText + part + "范围划分建议表.xls";
}
