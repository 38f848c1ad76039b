/*
 * Maps one filter to the inputs of the report's own SQL composers; the connection serves just to
 * choose the dialect, so it decides syntax, not content.
 */
#include "bench/data/ReportStatements.h"

#include "data/untSqlDialect.h"
#include "report/untReportSql.h"

std::string SummaryStatement(TAdoConn* c, const TReportFilter& f)
{
  return ComposeSumSQL(TSumInputs{f.year, f.deptPrefix, f.budgetType, f.deptClass}, SqlKind(c));
}

std::string DetailStatement(TAdoConn* c, const TReportFilter& f)
{
  return ComposeDetailSQL(
      TDetailInputs{f.year, f.deptPrefix, f.budgetType, f.deptClass, f.deptName, f.fundNature, f.soleUnit, f.lastLevel},
      SqlKind(c));
}
