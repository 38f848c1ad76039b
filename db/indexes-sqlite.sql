-- Covering indexes for the report statements, for a host database that
-- already has the tables (see README, "Indexes for a site's database").
-- Safe to run again: existing indexes are kept. Apply with
--   sqlite3 budget.db < db/indexes-sqlite.sql
-- The CREATE INDEX statements are those of db/schema-sqlite.sql without its
-- adjid column (a site's table need not have one); a test keeps them equal.

-- Covering: the key columns, then every other column the report statements
-- read (BudgMoney last), so no pass goes back to the table's rows.
-- eid COLLATE NOCASE: LIKE 'prefix%' uses the index even where the column is
-- not declared so.
-- Department prefix: the grand total, the fund-nature list, a whole-department detail.
CREATE INDEX IF NOT EXISTS ix_busibudgetadj_year_type_eid_cover ON busibudgetadj
  (datayear, BType, eid COLLATE NOCASE, mid, BKid, BTypeChild, deptclass, pid, IPid, status, bid, iid, BudgMoney);
-- One fund nature under the prefix: the summary's blocks and a fund nature's detail.
CREATE INDEX IF NOT EXISTS ix_busibudgetadj_year_type_mid_eid_cover ON busibudgetadj
  (datayear, BType, mid, eid COLLATE NOCASE, BKid, BTypeChild, deptclass, pid, IPid, status, bid, iid, BudgMoney);

-- Fresh statistics, so that the planner picks the covering indexes.
ANALYZE busibudgetadj;
