-- Host database schema, PostgreSQL.
-- Names are unquoted so that every spelling the statements use (PubMoneyKind,
-- MName, IPid) folds to the same lower-case name. Amounts are numeric so that
-- sum(BudgMoney)/10000 stays fractional.

CREATE TABLE pubdept (
  eid            text NOT NULL PRIMARY KEY,
  pareid         text NOT NULL DEFAULT '',
  leafflag       text NOT NULL DEFAULT '1',
  ename          text NOT NULL,
  class          integer NOT NULL,
  specialaccount text NOT NULL DEFAULT '否'
);

CREATE TABLE pubmoneykind (
  mid      text NOT NULL PRIMARY KEY,
  mname    text NOT NULL,
  leafflag text NOT NULL,
  parmid   text NOT NULL DEFAULT ''
);

CREATE TABLE pubsubject (
  bid   text NOT NULL PRIMARY KEY,
  bname text NOT NULL
);

CREATE TABLE pubitem (
  iid   text NOT NULL PRIMARY KEY,
  iname text NOT NULL
);

CREATE TABLE busibudgetadj (
  adjid      bigint NOT NULL PRIMARY KEY,
  datayear   integer NOT NULL,
  eid        text NOT NULL,
  mid        text NOT NULL,
  bid        text NOT NULL,
  iid        text NOT NULL,
  pid        text NOT NULL DEFAULT '',
  IPid       text NOT NULL,
  BKid       text NOT NULL,
  BType      text NOT NULL,
  BTypeChild text NOT NULL,
  status     text NOT NULL,
  deptclass  integer NOT NULL,
  BudgMoney  numeric(18,2) NOT NULL
);

CREATE VIEW vwbudgetadj AS
SELECT a.adjid, a.BudgMoney, a.datayear, a.eid, d.ename, a.pid, a.IPid AS ipid, a.BType, a.BTypeChild,
       a.BKid, a.deptclass, a.status, a.mid, m.mname, a.bid, s.bname, a.iid, i.iname
FROM busibudgetadj a
LEFT JOIN pubdept d ON d.eid = a.eid
LEFT JOIN pubmoneykind m ON m.mid = a.mid
LEFT JOIN pubsubject s ON s.bid = a.bid
LEFT JOIN pubitem i ON i.iid = a.iid;

-- @indexes: created after a bulk load; the same statements as db/indexes-postgresql.sql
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
