-- Covering indexes for the report statements, for a host database that
-- already has the tables (see README, "Indexes for a site's database").
-- Safe to run again: existing indexes are kept. Apply with
--   psql -v ON_ERROR_STOP=1 -d DATABASE -f db/indexes-postgresql.sql
-- The CREATE INDEX statements are those of db/schema-postgresql.sql; a test keeps them equal.

-- Covering: the key columns, then every other column the report statements
-- read (BudgMoney last), so that index-only scans need no heap rows.
-- text_pattern_ops: LIKE 'prefix%' uses the index under any collation.
-- Department prefix: the grand total, the fund-nature list, a whole-department detail.
CREATE INDEX IF NOT EXISTS ix_busibudgetadj_year_type_eid_cover ON busibudgetadj
  (datayear, BType, eid text_pattern_ops) INCLUDE (mid, BKid, BTypeChild, deptclass, pid, IPid, status, bid, iid, BudgMoney);
-- One fund nature under the prefix: the summary's blocks and a fund nature's detail.
CREATE INDEX IF NOT EXISTS ix_busibudgetadj_year_type_mid_eid_cover ON busibudgetadj
  (datayear, BType, mid, eid text_pattern_ops) INCLUDE (BKid, BTypeChild, deptclass, pid, IPid, status, bid, iid, BudgMoney);
CREATE INDEX IF NOT EXISTS ix_pubdept_eid_pattern ON pubdept (eid text_pattern_ops);

-- Fresh statistics and the visibility map, so that the planner picks
-- index-only scans. VACUUM cannot run inside a transaction: no --single-transaction.
VACUUM ANALYZE busibudgetadj;
