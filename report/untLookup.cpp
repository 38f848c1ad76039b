/*
 * Reads single values and fills combo boxes from SQL text run through OpenDefQuery.
 * MoneyKindIdByName turns a name into a code by way of LookupValue, and FillMoneyKindCombo only
 * composes the statement that FillComboBox runs. Conditions are pasted in as SQL, so callers must
 * quote the values inside them.
 */
#include "report/untLookup.h"

#include "data/untDataBase.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/SysUtils.h"

const char* const kAllEntry = "<全部>";

bool LookupValue(const std::string& table, const std::string& column, const std::string& condition, std::string& value)
{
  value.clear();
  std::string sql = " select " + column + " from " + table + " where 1=1";
  if (!Trim(condition).empty()) sql += " and " + condition;
  IARQueryPtr query;
  if (!OpenDefQuery(sql, query)) return false;
  TARQuery* q = query->GetQuery();
  if (q->IsEmpty()) return false;
  q->First();
  value = q->Fields(0)->AsString();
  q->Close();
  ReleaseQuery(q);
  return true;
}

bool MoneyKindIdByName(const std::string& name, std::string& id)
{
  return LookupValue("PubMoneyKind", "Mid", " MName='" + QuotedSqlText(Trim(name)) + "'", id);
}

int FillComboBox(TComboBox* combo, const std::string& sql, bool addAll, std::vector<std::string>* ids)
{
  IARQueryPtr query;
  const bool opened = OpenDefQuery(sql, query);
  combo->Items()->Clear();
  if (ids) ids->clear();
  // An empty list shows no text either, also in an editable box.
  combo->SetText(std::string());
  // A statement that cannot be opened leaves the list empty, as an empty result does.
  if (!opened) return 0;
  TARQuery* q = query->GetQuery();
  if (q->IsEmpty()) {
    q->Close();
    ReleaseQuery(q);
    return 0;
  }
  if (addAll) {
    combo->Items()->Add(kAllEntry);
    // Keeps ids and items at the same index; the add-all entry has an empty code.
    if (ids) ids->emplace_back();
  }
  TField* name = q->FieldByName("name");
  TField* id = ids ? q->FieldByName("id") : nullptr;
  for (q->First(); !q->Eof(); q->Next()) {
    combo->Items()->Add(name->AsString());
    if (ids) ids->push_back(id->AsString());
  }
  combo->SetItemIndex(0);
  // Counts result rows only, so with the add-all entry three rows give four items and the result
  // 3.
  const int rows = q->RecordCount();
  q->Close();
  ReleaseQuery(q);
  return rows;
}

int FillMoneyKindCombo(TComboBox* combo, const std::string& condition, bool addAll, std::vector<std::string>* ids)
{
  // A condition is appended as it stands and must bring its own leading " and ".
  std::string sql = "select mid as id,mname as name from pubmoneykind where leafflag='0' ";
  if (!condition.empty()) sql += condition;
  return FillComboBox(combo, sql, addAll, ids);
}
