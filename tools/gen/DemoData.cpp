/*
 * Builds the tables of the demo bureau and draws budget-adjustment lines that refer to them. The
 * fixed lists are made on first use and handed out by reference, while OfficeUnits returns a
 * freshly generated bureau of a given size. TLineGenerator keeps pointers to the units it books on
 * and starts a new TDraw from seed and index for each line, so lines can be drawn in any order.
 * The random fields take successive draws from that stream, so list sizes, weights and the order
 * of the draws all shape the data of a given seed.
 */
#include "tools/gen/DemoData.h"

#include <algorithm>
#include <cstdlib>

#include "report/untReportVocabulary.h"

namespace {

struct TDeptSpec {
  const char* code;
  const char* name;
  std::vector<const char*> units;  // level 1 below the department's own office
};

// Position matters: BuildUnits derives a unit's code from its place in the list, so inserting a
// name renumbers the ones after it.
const std::vector<TDeptSpec>& Departments()
{
  static const std::vector<TDeptSpec> d = {
      {"101", "教育局", {"第一中学", "第二中学", "实验小学", "职业技术学校", "教师进修学校"}},
      {"102", "卫生局", {"人民医院", "中医院", "疾病预防控制中心", "妇幼保健院"}},
      {"103", "农业局", {"农业技术推广中心", "植保植检站", "畜牧兽医站"}},
      {"104", "文化广电新闻出版局", {"图书馆", "文化馆", "博物馆"}},
      {"105", "交通运输局", {"公路管理局", "运输管理所", "港航管理处"}},
      {"106", "水利局", {"水利工程管理处", "水文站", "防汛抗旱指挥部办公室"}},
      {"107", "人力资源和社会保障局", {"就业服务中心", "社会保险事业管理中心", "劳动保障监察大队"}},
      {"108", "国有资产监督管理委员会", {"国有资产经营公司", "城市建设投资集团"}},
      {"109", "环境保护局", {}},  // a department with one unit only
  };
  return d;
}

// Indexed from 0, so entry j names part j + 1.
const char* const kNumerals[] = {"一", "二", "三", "四", "五"};

// Pads to three digits, 7 to "007", so that codes can be joined level by level: 101, 101002,
// 101002001. A number above 999 would come out wider and break that scheme.
std::string Code3(int n)
{
  char b[16];
  snprintf(b, sizeof b, "%03d", n);
  return std::string(b);
}

// Goes depth first, so a parent's row comes before those of its children. In department 101 the
// first unit is 101002, its parts are 101002001 to 101002003, and the groups of the first part are
// 101002001001 and 101002001002.
std::vector<TDemoUnit> BuildUnits()
{
  std::vector<TDemoUnit> out;
  auto code3 = Code3;
  for (const TDeptSpec& d : Departments()) {
    // Not a leaf even when the department lists no units, since its office row is always below it.
    out.push_back({d.code, "", "0", d.name, 0, "否"});
    // The department's own office carries the department's name.
    out.push_back({std::string(d.code) + kOfficeCodeSuffix, d.code, "1", d.name, 1, "否"});
    for (size_t i = 0; i < d.units.size(); ++i) {
      std::string l1 = std::string(d.code) + code3(static_cast<int>(i) + 2);
      std::string n1 = d.units[i];
      bool special = i == 0 || (i == 3 && std::string(d.code) == "101");
      // The first two units have units of their own, the first of those a third level.
      int children = i < 2 ? 3 - static_cast<int>(i) : 0;
      out.push_back({l1, d.code, children ? "0" : "1", n1, 1, special ? "是" : "否"});
      for (int j = 0; j < children; ++j) {
        std::string l2 = l1 + code3(j + 1);
        std::string n2 = n1 + "第" + kNumerals[j] + "分部";
        int grand = j == 0 ? 2 : 0;
        out.push_back({l2, l1, grand ? "0" : "1", n2, 2, "否"});
        for (int k = 0; k < grand; ++k)
          out.push_back({l2 + code3(k + 1), l2, "1", n2 + kNumerals[k] + "组", 3, k == 1 ? "是" : "否"});
      }
    }
  }
  return out;
}

// splitmix64: fully specified, so the data is the same on every platform.
uint64_t Mix(uint64_t x)
{
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class TDraw {
public:
  // The inner Mix keeps seed and index apart: with a plain XOR, seed 1 with index 0 and seed 0
  // with index 1 would both start from 1 and give the same stream.
  TDraw(uint64_t seed, int64_t index) : FState(Mix(seed ^ Mix(static_cast<uint64_t>(index)))) {}
  uint64_t Next() { return FState = Mix(FState); }
  // 0 .. n-1
  uint64_t Below(uint64_t n) { return Next() % n; }
  // Picks by weights given in percent (they sum to 100).
  template <size_t N>
  size_t Weighted(const int (&weights)[N])
  {
    // With weights 15, 70, 15 and r = 50, the first test fails, r drops to 35, and 35 < 70 picks
    // index 1.
    int r = static_cast<int>(Below(100));
    for (size_t i = 0; i < N; ++i) {
      if (r < weights[i]) return i;
      r -= weights[i];
    }
    // Reached only if the weights add up to less than 100.
    return N - 1;
  }

private:
  uint64_t FState;
};

// Subject codes by fund nature: general budget, government funds, special
// accounts, state capital.
const std::vector<std::string>& SubjectsOf(const std::string& mid)
{
  // Every code in these four lists also has a row in DemoSubjects; a code added here needs one
  // there too, or lines would name an unknown subject.
  static const std::vector<std::string> general = {
      "2010101", "2010102", "2010301", "2010302", "2010601", "2010602", "2010607", "2011101", "2050101",
      "2050102", "2050201", "2050202", "2050203", "2050204", "2050302", "2060101", "2060499", "2070101",
      "2070104", "2070109", "2080101", "2080501", "2080502", "2100101", "2100201", "2100202", "2100401",
      "2110101", "2120101", "2130101", "2130104", "2130301", "2140101", "2140106", "2210201"};
  static const std::vector<std::string> funds = {"2120801", "2120802", "2120803", "2121301", "2136601", "2070701"};
  static const std::vector<std::string> special = {"2050203", "2050204", "2050302", "2100201", "2100202"};
  static const std::vector<std::string> capital = {"2230101", "2230102", "2230105", "2230201", "2239901"};
  if (mid == kFundGovernmentFunds) return funds;
  if (mid == kFundSpecialAccount) return special;
  if (mid == kFundStateCapital) return capital;
  return general;
}

}  // namespace

// Kept until the program ends, which lets TLineGenerator hold pointers into it.
const std::vector<TDemoUnit>& DemoUnits()
{
  static const std::vector<TDemoUnit> u = BuildUnits();
  return u;
}

// Line draws from the four top kinds only, so the kinds with a parmid get no lines.
const std::vector<TDemoMoneyKind>& DemoMoneyKinds()
{
  static const std::vector<TDemoMoneyKind> m = {
      {kFundPublicBudget, "公共财政预算资金", "0", ""},
      {kFundGovernmentFunds, "基金预算资金", "0", ""},
      {kFundSpecialAccount, "财政专户管理资金", "0", ""},
      {kFundStateCapital, "国有资本经营预算资金", "0", ""},
      {"1201", "国有土地使用权出让金", "1", kFundGovernmentFunds},
      {"1202", "城市基础设施配套费", "1", kFundGovernmentFunds},
      {"2101", "教育收费", "1", kFundSpecialAccount},
  };
  return m;
}

// The code alone identifies a subject: 2010101 and 2010301, for example, share one name.
const std::vector<TDemoCode>& DemoSubjects()
{
  static const std::vector<TDemoCode> s = {
      {"2010101", "行政运行"},
      {"2010102", "一般行政管理事务"},
      {"2010301", "行政运行"},
      {"2010302", "一般行政管理事务"},
      {"2010601", "行政运行"},
      {"2010602", "一般行政管理事务"},
      {"2010607", "信息化建设"},
      {"2011101", "行政运行"},
      {"2050101", "行政运行"},
      {"2050102", "一般行政管理事务"},
      {"2050201", "学前教育"},
      {"2050202", "小学教育"},
      {"2050203", "初中教育"},
      {"2050204", "高中教育"},
      {"2050302", "中专教育"},
      {"2060101", "行政运行"},
      {"2060499", "其他技术研究与开发支出"},
      {"2070101", "行政运行"},
      {"2070104", "图书馆"},
      {"2070109", "群众文化"},
      {"2070701", "资助国产影片放映"},
      {"2080101", "行政运行"},
      {"2080501", "归口管理的行政单位离退休"},
      {"2080502", "事业单位离退休"},
      {"2100101", "行政运行"},
      {"2100201", "综合医院"},
      {"2100202", "中医（民族）医院"},
      {"2100401", "疾病预防控制机构"},
      {"2110101", "行政运行"},
      {"2120101", "行政运行"},
      {"2120801", "征地和拆迁补偿支出"},
      {"2120802", "土地开发支出"},
      {"2120803", "城市建设支出"},
      {"2121301", "城市公共设施"},
      {"2130101", "行政运行"},
      {"2130104", "事业运行"},
      {"2130301", "行政运行"},
      {"2136601", "基础设施建设和经济发展"},
      {"2140101", "行政运行"},
      {"2140106", "公路养护"},
      {"2210201", "住房公积金"},
      {"2230101", "国有经济结构调整支出"},
      {"2230102", "公益性设施投资支出"},
      {"2230105", "支持科技进步支出"},
      {"2230201", "国有企业政策性补贴"},
      {"2239901", "其他国有资本经营预算支出"},
  };
  return s;
}

// Line draws evenly over the whole list, so adding or moving an entry changes the items drawn for
// an existing seed.
const std::vector<TDemoCode>& DemoItems()
{
  static const std::vector<TDemoCode> i = {
      {"30101", "基本工资"},     {"30102", "津贴补贴"},     {"30103", "奖金"},     {"30104", "社会保障缴费"},
      {"30106", "伙食补助费"},   {"30201", "办公费"},       {"30202", "印刷费"},   {"30205", "水费"},
      {"30206", "电费"},         {"30207", "邮电费"},       {"30211", "差旅费"},   {"30213", "维修（护）费"},
      {"30215", "会议费"},       {"30216", "培训费"},       {"30301", "离休费"},   {"30302", "退休费"},
      {"31002", "办公设备购置"}, {"31003", "专用设备购置"}, {"31006", "大型修缮"},
  };
  return i;
}

// The department's own row comes on top of UNITS. For 5 units, 4 are left after the office:
// 101002, its parts 101002001 and 101002002, and 101002001001 below the first, which makes 6 rows
// in all.
std::vector<TDemoUnit> OfficeUnits(int departments, int units)
{
  std::vector<TDemoUnit> out;
  for (int d = 0; d < departments; ++d) {
    const std::string code = Code3(101 + d);
    const std::string name = "部门" + code;
    out.push_back({code, "", "0", name, 0, "否"});
    out.push_back({code + kOfficeCodeSuffix, code, "1", name, 1, "否"});
    // The first unit below the office has two of its own, the first of
    // those one more: three levels once there are five units.
    int left = units - 1;
    for (int k = 2; left > 0; ++k) {
      const std::string l1 = code + Code3(k), n1 = name + "第" + std::to_string(k) + "单位";
      --left;
      const int children = k == 2 ? std::min(2, left) : 0;
      // Both counts are capped by what is left, so the total is not overshot: with 3 units in all,
      // k = 2 gets one child and no grandchild.
      const int grand = children ? std::min(1, left - children) : 0;
      out.push_back({l1, code, children ? "0" : "1", n1, 1, k == 2 ? "是" : "否"});
      for (int j = 0; j < children; ++j) {
        const std::string l2 = l1 + Code3(j + 1), n2 = n1 + "第" + kNumerals[j] + "分部";
        const int g = j == 0 ? grand : 0;
        --left;
        out.push_back({l2, l1, g ? "0" : "1", n2, 2, "否"});
        for (int i = 0; i < g; ++i, --left) out.push_back({l2 + Code3(i + 1), l2, "1", n2 + "一组", 3, "否"});
      }
    }
  }
  return out;
}

TLineGenerator::TLineGenerator(uint64_t seed) : TLineGenerator(seed, DemoUnits()) {}

TLineGenerator::TLineGenerator(uint64_t seed, const std::vector<TDemoUnit>& units) : FSeed(seed)
{
  // Only addresses are stored, so the vector must not grow or shrink later. It must not be empty
  // either, as Line takes a draw modulo its size.
  for (const TDemoUnit& u : units) FUnits.push_back(&u);
}

TDemoLine TLineGenerator::Line(int64_t index)
{
  // A draw added or removed below shifts the values of every field drawn after it.
  TDraw d(FSeed, index);
  TDemoLine l;
  l.adjid = index + 1;
  static const int years[] = {15, 70, 15};
  l.datayear = 2012 + static_cast<int>(d.Weighted(years));
  // Mostly leaf units; a few lines on departments and units with units below.
  const TDemoUnit* u = FUnits[d.Below(FUnits.size())];
  while (u->leafflag != "1" && d.Below(100) >= 8) u = FUnits[d.Below(FUnits.size())];
  // The loop above keeps a unit that has units below it with a chance of 8 in 100, and otherwise
  // draws again from the full list.
  l.eid = u->eid;
  static const int mids[] = {55, 15, 15, 15};
  static const char* const midCodes[] = {kFundPublicBudget, kFundGovernmentFunds, kFundSpecialAccount,
                                         kFundStateCapital};
  l.mid = midCodes[d.Weighted(mids)];
  // Drawn from the list that belongs to mid, so that subject and fund nature agree.
  const auto& subjects = SubjectsOf(l.mid);
  l.bid = subjects[d.Below(subjects.size())];
  l.iid = DemoItems()[d.Below(DemoItems().size())].code;
  // Lines of this nature use just three of the item kinds, with weights of their own; in the other
  // branch those three are rare.
  if (l.mid == kFundStateCapital) {
    static const int w[] = {40, 40, 20};
    static const char* const c[] = {kItemCapital, kItemExpense, kItemOther};
    l.ipid = c[d.Weighted(w)];
  } else {
    static const int w[] = {52, 38, 2, 2, 2, 4};
    static const char* const c[] = {kItemBasic, kItemProject, kItemCapital, kItemExpense, kItemOther, kItemLeftOut};
    l.ipid = c[d.Weighted(w)];
  }
  static const int pids[] = {40, 25, 30, 5};
  static const char* const pidCodes[] = {kPayDirect, kPayAuthorised, kPayFormerChannel, ""};
  l.pid = pidCodes[d.Weighted(pids)];
  // A few lines of another budget kind, which the summary leaves out.
  l.bkid = d.Below(100) < 92 ? kBudgetKindCounted : "22";
  l.btype = d.Below(2) ? "1" : "0";
  // In 7 of 100 lines the child type is the opposite of btype.
  l.btypechild = d.Below(100) < 93 ? l.btype : (l.btype == "1" ? "0" : "1");
  l.status = d.Below(100) < 80 ? kStatusCounted : "0";
  // Lines of units below level 1 are sometimes kept at their own level.
  l.deptclass = (u->cls >= 2 && d.Below(100) < 10) ? 2 : 1;
  // Amounts from a few hundred to a few million yuan, spread over magnitudes.
  static const int64_t scales[] = {100, 1000, 10000, 100000, 1000000};
  // A base of 1000 gives 100000 plus 0 to 899999 fen, that is 1000.00 to 9999.99 yuan: each scale
  // covers one power of ten.
  int64_t base = scales[d.Below(5)];
  l.cents = static_cast<int64_t>(base * 100 + d.Below(static_cast<uint64_t>(base) * 900));
  // A few reductions, at a third of the drawn size; the division truncates toward zero, so 100000
  // becomes -33333.
  if (d.Below(100) < 3) l.cents = -l.cents / 3;
  return l;
}

std::string YuanText(int64_t cents)
{
  char b[32];
  // The sign is written separately because the yuan part can be zero: -5 must give "-0.05", and -5
  // / 100 alone would lose the minus.
  int64_t a = std::llabs(cents);
  snprintf(b, sizeof b, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(a / 100),
           static_cast<long long>(a % 100));
  return b;
}
