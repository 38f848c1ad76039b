-- Host database schema, SQLite.
-- Amounts are REAL so that sum(BudgMoney)/10000 stays fractional, and never
-- texts (sum() would count them as 0 without a word); codes are texts. eid is COLLATE NOCASE because SQLite's LIKE ignores case and uses an
-- index only on such a column.

CREATE TABLE pubdept (
  eid            TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,
  pareid         TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
  leafflag       TEXT NOT NULL DEFAULT '1',
  ename          TEXT NOT NULL,
  class          INTEGER NOT NULL,
  specialaccount TEXT NOT NULL DEFAULT '否'
);

CREATE TABLE pubmoneykind (
  mid      TEXT NOT NULL PRIMARY KEY,
  mname    TEXT NOT NULL,
  leafflag TEXT NOT NULL,
  parmid   TEXT NOT NULL DEFAULT ''
);

CREATE TABLE pubsubject (
  bid   TEXT NOT NULL PRIMARY KEY,
  bname TEXT NOT NULL
);

CREATE TABLE pubitem (
  iid   TEXT NOT NULL PRIMARY KEY,
  iname TEXT NOT NULL
);

CREATE TABLE busibudgetadj (
  adjid      INTEGER PRIMARY KEY,
  datayear   INTEGER NOT NULL,
  eid        TEXT NOT NULL COLLATE NOCASE,
  mid        TEXT NOT NULL,
  bid        TEXT NOT NULL,
  iid        TEXT NOT NULL,
  pid        TEXT NOT NULL DEFAULT '',
  IPid       TEXT NOT NULL,
  BKid       TEXT NOT NULL,
  BType      TEXT NOT NULL,
  BTypeChild TEXT NOT NULL,
  status     TEXT NOT NULL,
  deptclass  INTEGER NOT NULL,
  BudgMoney  REAL NOT NULL CHECK (typeof(BudgMoney) IN ('real', 'integer'))
);

-- The names come from scalar subqueries on the small tables' primary keys
-- (the same rows as LEFT JOINs on unique keys): SQLite keeps a LEFT JOIN in an
-- aggregate even where none of its columns is read, but drops an unread
-- subquery, so the totals read busibudgetadj alone (summary fill 0.5 s to
-- 0.41 s at 2M lines).
CREATE VIEW vwbudgetadj AS
SELECT a.adjid, a.BudgMoney, a.datayear, a.eid,
       (SELECT d.ename FROM pubdept d WHERE d.eid = a.eid) AS ename,
       a.pid, a.IPid AS ipid, a.BType, a.BTypeChild, a.BKid, a.deptclass, a.status, a.mid,
       (SELECT m.mname FROM pubmoneykind m WHERE m.mid = a.mid) AS mname,
       a.bid,
       (SELECT s.bname FROM pubsubject s WHERE s.bid = a.bid) AS bname,
       a.iid,
       (SELECT i.iname FROM pubitem i WHERE i.iid = a.iid) AS iname
FROM busibudgetadj a;

-- @indexes: created after a bulk load; the statements of db/indexes-sqlite.sql
-- with adjid after the key: a unit's lines stay in the order of the earlier
-- (datayear, BType[, mid], eid) indexes, so REAL sums add up in the same order.
-- Covering: the key columns, then every other column the report statements
-- read (BudgMoney last), so no pass goes back to the table's rows.
-- eid COLLATE NOCASE: LIKE 'prefix%' uses the index even where the column is
-- not declared so.
-- Department prefix: the grand total, the fund-nature list, a whole-department detail.
CREATE INDEX IF NOT EXISTS ix_busibudgetadj_year_type_eid_cover ON busibudgetadj
  (datayear, BType, eid COLLATE NOCASE, adjid, mid, BKid, BTypeChild, deptclass, pid, IPid, status, bid, iid, BudgMoney);
-- One fund nature under the prefix: the summary's blocks and a fund nature's detail.
CREATE INDEX IF NOT EXISTS ix_busibudgetadj_year_type_mid_eid_cover ON busibudgetadj
  (datayear, BType, mid, eid COLLATE NOCASE, adjid, BKid, BTypeChild, deptclass, pid, IPid, status, bid, iid, BudgMoney);
