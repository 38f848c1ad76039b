#include "bench/data/ReportStatements.h"

#include "data/untSqlDialect.h"

namespace {

struct TBuilder {
  TAdoConn* c;
  std::string Term(const std::string& e, const std::string& v)
  {
    return NullDefExpr(c, "sum(" + CondExpr(c, e, {v, "BudgMoney", "0"}) + ")", "0");
  }
  std::string Codes()
  {
    std::string s = SubstrFunc(c);
    return s + "(b.bid,1,3) as lei," + s + "(b.bid,4,2) as kuan," + s + "(b.bid,6,2) as xiang,";
  }
};

std::string Q(const std::string& s) { return QuotedSqlText(s); }

}  // namespace

std::string SummaryStatement(TAdoConn* c, const TReportFilter& f)
{
  TBuilder b{c};
  const std::string y = std::to_string(f.year), bt = Q(f.budgetType);
  const std::string F = " and datayear=" + y + " and eid like '" + Q(f.deptPrefix) + "%' " + " and pid<>'' " +
                        " and BType='" + bt + "' and BKid = '21' and IPid <> '22' and BTypeChild='" + bt + "' " +
                        " and deptclass='" + std::to_string(f.deptClass) + "' ";
  auto T = [&](const std::string& e, const std::string& v) { return b.Term(e, v); };
  std::string b0 =
      "select 0 as orderid,'' as mid,'' as mname,'' as bid,'' as bname,'' as lei,'' as kuan,'' as xiang,"
      "sum(BudgMoney)/10000 as summ,0 as jbsb,0 as xmsb," +
      T("(ipid", "'11' or ipid='17') and pid='10' ") + "/10000 as jbzj," +
      T("(ipid", "'11' or ipid='17') and pid='20' ") + "/10000 as jbsq," +
      T("(ipid", "'12' or ipid='18') and pid='10' ") + "/10000 as xmzj," +
      T("(ipid", "'12' or ipid='18') and pid='20' ") + "/10000 as xmsq, " + T("ipid", "'19' and pid='10' ") +
      "/10000 as gyqtzj," + T("ipid", "'19' and pid='20' ") + "/10000 as gyqtsq " + " from vwbudgetAdj " +
      " where 1=1 " + F;
  std::string l1 = T("ipid", "'11' and pid='31' ") + " as jbsb," + T("ipid", "'12' and pid='31' ") + " as xmsb," +
                   T("ipid", "'11' and pid='10' ") + " as jbzj," + T("ipid", "'11' and pid='20' ") + " as jbsq," +
                   T("ipid", "'12' and pid='10' ") + " as xmzj," + T("ipid", "'12' and pid='20' ") + " as xmsq, ";
  std::string b1 = "select 1 as orderid,b.mid,b.mname,b.bid,b.bname," + b.Codes() +
                   "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb,"
                   "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
                   "0 as gyqtzj,0 as gyqtsq from (      select '' as mid,'公共财政预算合计' as mname,'' as bid,'' as "
                   "bname,sum(BudgMoney) as summ," +
                   l1 + "0 as gyqtzj,0 as gyqtsq       from vwbudgetadj       where 1=1 " + F +
                   " and mid='11'       union all       select mid,'公共财政预算',bid,bname,sum(BudgMoney) as summ," +
                   l1 + "0 as gyqtzj,0 as gyqtsq       from vwbudgetadj       where 1=1 " + F +
                   " and mid='11'       group by mid,mname,bid,bname) b ";
  std::string l2 = T("ipid", "'11' and pid='10' ") + " as jbzj," + T("ipid", "'11' and pid='20' ") + " as jbsq," +
                   T("ipid", "'12' and pid='10' ") + " as xmzj," + T("ipid", "'12' and pid='20' ") + " as xmsq ";
  std::string b2 = "select 2 as orderid,b.mid,b.mname,b.bid,b.bname," + b.Codes() +
                   "b.summ/10000 as summ,0 as jbsb,0 as xmsb,"
                   "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
                   "0 as gyqtzj,0 as gyqtsq  from (      select '' as mid,'政府性基金合计' as mname,'' as bid,'' as "
                   "bname,sum(BudgMoney) as summ," +
                   l2 + "      from vwbudgetadj      where 1=1 " + F +
                   " and mid='12'       union all       select mid,'政府性'" + ConcatOp(c) +
                   "mname,bid,bname,sum(BudgMoney) as summ," + l2 + "      from vwbudgetadj      where 1=1 " + F +
                   " and mid='12'       group by mid,mname,bid,bname ) b ";
  std::string b3 = "select 3 as orderid,b.mid,b.mname,b.bid,b.bname," + b.Codes() +
                   "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb,"
                   "0 as jbzj,0 as jbsq,0 as xmzj,0 as xmsq,0 as gyqtzj,0 as gyqtsq from ("
                   "      select '' as mid,'财政专户管理资金合计' as mname,'' as bid,'' as bname,"
                   "             sum(BudgMoney) as summ,0 as jbsb,0 as xmsb       from vwbudgetadj      where 1=1 " +
                   F + " and mid='21'       union all       select mid,mname,bid,bname,sum(BudgMoney) as summ," +
                   T("ipid", "'11' and pid='31' ") + " as jbsb," + T("ipid", "'12' and pid='31' ") +
                   " as xmsb       from vwbudgetadj      where 1=1 " + F +
                   " and mid='21'       group by mid,mname,bid,bname ) b ";
  std::string l4 = T("ipid", "'17' and pid='10' ") + " as jbzj," + T("ipid", "'17' and pid='20' ") + " as jbsq," +
                   T("ipid", "'18' and pid='10' ") + " as xmzj," + T("ipid", "'18' and pid='20' ") + " as xmsq, " +
                   T("ipid", "'19' and pid='10' ") + " as gyqtzj," + T("ipid", "'19' and pid='20' ") + " as gyqtsq ";
  std::string b4 =
      "select 4 as orderid,b.mid,b.mname,b.bid,b.bname," + b.Codes() +
      "b.summ/10000 as summ,0 as jbsb,0 as xmsb,"
      "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
      "b.gyqtzj/10000 as gyqtzj,b.gyqtsq/10000 as gyqtsq from ("
      "      select '' as mid,'国有资本经营预算合计' as mname,'' as bid,'' as bname,sum(BudgMoney) as summ," +
      l4 + "      from vwbudgetadj      where 1=1 " + F +
      " and mid='31'       union all       select mid,mname,bid,bname,sum(BudgMoney) as summ," + l4 +
      "      from vwbudgetadj      where 1=1 " + F + " and mid='31'       group by mid,mname,bid,bname ) b ";
  return "select * from (" + b0 + " union all " + b1 + " union all " + b2 + " union all " + b3 + " union all " + b4 +
         ") t where summ>0 order by orderid,bid ";
}

std::string DetailStatement(TAdoConn* c, const TReportFilter& f)
{
  TBuilder b{c};
  const std::string len = LengthFunc(c), cat = ConcatOp(c);
  std::string DF = " and datayear=" + std::to_string(f.year) + " and eid like '" + Q(f.deptPrefix) + "%' " +
                   " and pid<>'' and status='1'  " + " and BType='" + Q(f.budgetType) + "' " + " and deptclass='" +
                   std::to_string(f.deptClass) + "' ";
  if (!f.fundNature.empty()) DF += " and mid='" + Q(f.fundNature) + "'";
  const char* vals[9] = {"'11' and pid='31' ", "'12' and pid='31' ", "'11' and pid='10' ",
                         "'11' and pid='20' ", "'12' and pid='10' ", "'12' and pid='20' ",
                         "'17' and pid='10' ", "'18' and pid='10' ", "'19' and pid='10' "};
  const char* names[9] = {"jbsb,", "xmsb,", "jbzj,", "jbsq,", "xmzj,", "xmsq, ", "gyzb,", "gyfy,", "gyqt "};
  auto list = [&](bool block0, int from) {
    std::string s;
    for (int i = from; i < 9; ++i) s += b.Term("ipid", vals[i]) + (block0 ? "/10000 as " : " as ") + names[i];
    return s;
  };
  std::string unit = CondExpr(c, len + "(eid)", {"'3'", "eid" + cat + "'001'", "eid"});
  std::string text;
  if (!f.soleUnit)
    text =
        "select 0 as orderid,'' as eid,'" + Q(f.deptName) +
        "合计' as ename,"
        "'' as bid,'' as bname,'' as iid,'' as iname,'' as lei,'' as kuan,'' as xiang,sum(BudgMoney)/10000 as summ," +
        list(true, 0) + " from vwbudgetadj where 1=1 " + DF + " union all ";
  static const char* const numerals[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  int last = f.lastLevel < f.deptClass ? f.deptClass : f.lastLevel;
  for (int i = f.deptClass; i <= last; ++i) {
    std::string is = std::to_string(i), caption, cond;
    if (i == 1) {
      caption = Q(f.deptName) + "本级合计";
      cond = " and ((" + len + "(eid)/3-1)=" + is + " or eid='" + Q(f.deptPrefix) + "') ";
    } else {
      caption = std::string(i >= 2 && i <= 9 ? numerals[i] : "") + "级单位合计";
      cond = " and (" + len + "(eid)/3-1)=" + is;
    }
    text += "select " + is + " as orderid,b.eid,b.ename,b.bid,b.bname,b.iid,b.iname," + b.Codes() +
            "b.summ/10000 as summ,b.jbsb/10000 as jbsb,b.xmsb/10000 as xmsb,"
            "b.jbzj/10000 as jbzj,b.jbsq/10000 as jbsq,b.xmzj/10000 as xmzj,b.xmsq/10000 as xmsq, "
            "b.gyzb/10000 as gyzb,b.gyfy/10000 as gyfy,b.gyqt/10000 as gyqt from ("
            "      select '' as eid,'" +
            caption +
            "' as ename,'' as bid,'' as bname,"
            "        '' as iid,'' as iname,sum(BudgMoney) as summ,0 as jbsb,0 as xmsb," +
            list(false, 2) + "      from vwbudgetadj      where 1=1 " + DF + cond + "      union all       select " +
            unit + " as eid, ename,bid,bname,iid,iname,sum(BudgMoney) as summ," + list(false, 0) +
            "      from vwbudgetadj      where 1=1 " + DF + cond +
            "      group by eid,ename,bid,bname,iid,iname) b  union all ";
  }
  text.resize(text.size() - 11);
  return "select * from (" + text + ") t where summ>0 order by orderid,eid,bid,iid";
}
