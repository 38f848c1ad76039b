// The detail table of one fund nature: unit by unit and level by level.
#pragma once

#include <array>
#include <string>

#include "report/untReportLayout.h"
#include "report/untReportVocabulary.h"

// One row of the detail statement.
enum TDetailText { dtEid, dtEName, dtLei, dtKuan, dtXiang, dtBName, dtIid, dtIName };
enum TDetailAmount { daSumm, daJbsb, daXmsb, daJbzj, daJbsq, daXmzj, daXmsq, daGyzb, daGyfy, daGyqt };
using TDetailTexts = std::array<std::string, 8>;
using TDetailAmounts = std::array<double, 10>;
using TDetailColumns = TRowColumns<8, 10>;
extern const char* const kDetailTextColumns[8];
extern const char* const kDetailAmountColumns[10];
