// Lookup and list-filling utilities of the report window; they keep no state.
#pragma once

#include <string>
#include <vector>

class TComboBox;

// The text of COLUMN in the first row of TABLE matching CONDITION (SQL text
// appended after " and " when it is not blank). False, with VALUE empty, when
// the statement fails or finds no row.
bool LookupValue(const std::string& table, const std::string& column, const std::string& condition, std::string& value);
// The code of the fund nature named NAME (blanks trimmed).
bool MoneyKindIdByName(const std::string& name, std::string& id);
// Replaces the combo's items with column "name" of SQL's rows, after "<全部>"
// when ADDALL; nothing at all when there is no row. The number of rows read.
// IDS, when given, receives column "id" of each entry in item order (empty
// for "<全部>"): a name need not be unique, its code is.
int FillComboBox(TComboBox* combo, const std::string& sql, bool addAll, std::vector<std::string>* ids = nullptr);
// FillComboBox with the top-level fund natures, CONDITION appended.
int FillMoneyKindCombo(TComboBox* combo, const std::string& condition, bool addAll,
                       std::vector<std::string>* ids = nullptr);

// The first entry of lists filled with the add-all flag.
extern const char* const kAllEntry;
