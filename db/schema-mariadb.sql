-- Host database schema, MariaDB (and the MySQL family).
-- Amounts are exact decimals, so that sum(BudgMoney)/10000 stays fractional.
-- Texts are utf8mb4 with a binary collation: codes compare as on the other
-- engines (case and trailing blanks count) and LIKE 'prefix%' is an index
-- range. Table names are as the statements spell them only on a server with
-- lower_case_table_names=1 (README).

CREATE TABLE pubdept (
  eid            varchar(64) NOT NULL PRIMARY KEY,
  pareid         varchar(64) NOT NULL DEFAULT '',
  leafflag       varchar(8) NOT NULL DEFAULT '1',
  ename          varchar(255) NOT NULL,
  class          integer NOT NULL,
  specialaccount varchar(16) NOT NULL DEFAULT '否'
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE pubmoneykind (
  mid      varchar(32) NOT NULL PRIMARY KEY,
  mname    varchar(255) NOT NULL,
  leafflag varchar(8) NOT NULL,
  parmid   varchar(32) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE pubsubject (
  bid   varchar(32) NOT NULL PRIMARY KEY,
  bname varchar(255) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE pubitem (
  iid   varchar(32) NOT NULL PRIMARY KEY,
  iname varchar(255) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE busibudgetadj (
  adjid      bigint NOT NULL PRIMARY KEY,
  datayear   integer NOT NULL,
  eid        varchar(64) NOT NULL,
  mid        varchar(32) NOT NULL,
  bid        varchar(32) NOT NULL,
  iid        varchar(32) NOT NULL,
  pid        varchar(16) NOT NULL DEFAULT '',
  IPid       varchar(16) NOT NULL,
  BKid       varchar(16) NOT NULL,
  BType      varchar(16) NOT NULL,
  BTypeChild varchar(16) NOT NULL,
  status     varchar(16) NOT NULL,
  deptclass  integer NOT NULL,
  BudgMoney  decimal(18,2) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE VIEW vwbudgetadj AS
SELECT a.adjid, a.BudgMoney, a.datayear, a.eid, d.ename, a.pid, a.IPid AS ipid, a.BType, a.BTypeChild,
       a.BKid, a.deptclass, a.status, a.mid, m.mname, a.bid, s.bname, a.iid, i.iname
FROM busibudgetadj a
LEFT JOIN pubdept d ON d.eid = a.eid
LEFT JOIN pubmoneykind m ON m.mid = a.mid
LEFT JOIN pubsubject s ON s.bid = a.bid
LEFT JOIN pubitem i ON i.iid = a.iid;

-- @indexes: created after a bulk load; the same statements as db/indexes-mariadb.sql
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
