-- Covering indexes for the report statements, for a host database that
-- already has the tables (see README, "Indexes for a site's database").
-- Safe to run again: existing indexes are kept. Apply with
--   mariadb DATABASE < db/indexes-mariadb.sql
-- The CREATE INDEX statements are those of db/schema-mariadb.sql; a test keeps them equal.

-- Covering: the key columns, then every other column the report statements
-- read (BudgMoney last), so that a pass reads the index alone (InnoDB has no
-- INCLUDE: the columns are keys). The unique keys of the joined tables let
-- the planner leave out the view's joins a statement reads nothing from.
-- Department prefix: the grand total, the fund-nature list, a whole-department detail.
CREATE INDEX IF NOT EXISTS ix_busibudgetadj_year_type_eid_cover ON busibudgetadj
  (datayear, BType, eid, mid, BKid, BTypeChild, deptclass, pid, IPid, status, bid, iid, BudgMoney);
-- One fund nature under the prefix: the summary's blocks and a fund nature's detail.
CREATE INDEX IF NOT EXISTS ix_busibudgetadj_year_type_mid_eid_cover ON busibudgetadj
  (datayear, BType, mid, eid, BKid, BTypeChild, deptclass, pid, IPid, status, bid, iid, BudgMoney);

-- Fresh statistics for the planner.
ANALYZE TABLE busibudgetadj;
