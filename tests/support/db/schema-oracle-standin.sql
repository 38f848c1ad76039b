-- The host schema as an Oracle site holds it, for the Oracle kind's stand-in
-- (MariaDB in its Oracle mode). Oracle has no empty text, so every text
-- column that may be empty takes NULL; amounts are exact decimals. The view
-- is the host schema's own (db/schema-postgresql.sql).

CREATE TABLE pubdept (
  eid            VARCHAR2(60) NOT NULL PRIMARY KEY,
  pareid         VARCHAR2(60),
  leafflag       VARCHAR2(1) DEFAULT '1',
  ename          VARCHAR2(200) NOT NULL,
  class          NUMBER(4) NOT NULL,
  specialaccount VARCHAR2(10) DEFAULT '否'
);

CREATE TABLE pubmoneykind (
  mid      VARCHAR2(20) NOT NULL PRIMARY KEY,
  mname    VARCHAR2(200) NOT NULL,
  leafflag VARCHAR2(1) NOT NULL,
  parmid   VARCHAR2(20)
);

CREATE TABLE pubsubject (
  bid   VARCHAR2(20) NOT NULL PRIMARY KEY,
  bname VARCHAR2(200) NOT NULL
);

CREATE TABLE pubitem (
  iid   VARCHAR2(20) NOT NULL PRIMARY KEY,
  iname VARCHAR2(200) NOT NULL
);

CREATE TABLE busibudgetadj (
  adjid      NUMBER(18) NOT NULL PRIMARY KEY,
  datayear   NUMBER(4) NOT NULL,
  eid        VARCHAR2(60) NOT NULL,
  mid        VARCHAR2(20) NOT NULL,
  bid        VARCHAR2(20),
  iid        VARCHAR2(20),
  pid        VARCHAR2(10),
  IPid       VARCHAR2(10),
  BKid       VARCHAR2(10),
  BType      VARCHAR2(10),
  BTypeChild VARCHAR2(10),
  status     VARCHAR2(10),
  deptclass  NUMBER(4) NOT NULL,
  BudgMoney  NUMBER(18,2) NOT NULL
);

CREATE INDEX ix_busibudgetadj_year_type_mid_eid ON busibudgetadj (datayear, BType, mid, eid);
