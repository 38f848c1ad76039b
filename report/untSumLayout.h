// The summary table over all fund natures.
#pragma once

#include <array>
#include <string>

#include "report/untReportLayout.h"
#include "report/untReportVocabulary.h"

// One row of the summary statement.
enum TSumText { stMid, stMName, stLei, stKuan, stXiang, stBName };
enum TSumAmount { saSumm, saJbsb, saXmsb, saJbzj, saJbsq, saXmzj, saXmsq, saGyqtzj, saGyqtsq };
using TSumTexts = std::array<std::string, 6>;
using TSumAmounts = std::array<double, 9>;
using TSumColumns = TRowColumns<6, 9>;
extern const char* const kSumTextColumns[6];
extern const char* const kSumAmountColumns[9];
