// The summary and detail statements the report composes, for measuring the
// data layer with statements of the report's size and shape.
#pragma once

#include <string>

#include "data/untDataBase.h"

struct TReportFilter {
  int year = 2013;
  std::string deptPrefix;  // department code without its last three characters
  std::string deptName;
  std::string budgetType = "0";
  int deptClass = 1;
  std::string fundNature;  // detail only; empty: every fund nature
  int lastLevel = 3;
  bool soleUnit = false;
};

std::string SummaryStatement(TAdoConn* c, const TReportFilter& f);
std::string DetailStatement(TAdoConn* c, const TReportFilter& f);
