-- Desks of one bureau on one PostgreSQL server: each desk's login reads only
-- its own department (see README, "Many desks on one server").
--
-- A desk's login is a member of talvenor_desk and has a row in
-- desk_departments with its department prefix (the department code less its
-- last three characters, as the report forms it: 101 for department 101001);
-- CALL desk_add('desk101', '101') makes it so.
-- It then sees the lines of busibudgetadj and the rows of pubdept whose eid
-- begins with that prefix, through the view vwbudgetadj as well, and every
-- row of the shared code tables pubmoneykind, pubsubject and pubitem. A
-- member of talvenor_bureau (the bureau's own office) sees every row. Any
-- other login that is neither the tables' owner nor a superuser sees nothing.
--
-- Run by the tables' owner with the right to create roles, in the schema of
-- the tables (the search_path's first schema); running it again changes
-- nothing. PostgreSQL 15 or later (the view runs with its reader's rights):
--   psql -v ON_ERROR_STOP=1 -d DATABASE -f db/desks-postgresql.sql

BEGIN;

-- The tables' locks first, in one go: the grants below change their catalog
-- rows, and a VACUUM that locked a table in between would wait for those rows
-- while this script waits for its lock (a deadlock).
LOCK TABLE busibudgetadj, pubdept, pubmoneykind, pubsubject, pubitem IN ACCESS EXCLUSIVE MODE;

-- The two group roles; a concurrent run may have made one already.
DO $$
DECLARE
  r text;
BEGIN
  FOREACH r IN ARRAY ARRAY['talvenor_desk', 'talvenor_bureau'] LOOP
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = r) THEN
      BEGIN
        EXECUTE format('CREATE ROLE %I NOLOGIN', r);
      EXCEPTION WHEN duplicate_object OR unique_violation THEN
        NULL;
      END;
    END IF;
  END LOOP;
END
$$;

-- Which department each desk's login reads. Only the owner reads or
-- changes it; the desks ask desk_prefix() for their own row.
CREATE TABLE IF NOT EXISTS desk_departments (
  login  name PRIMARY KEY,
  prefix text NOT NULL CHECK (prefix <> '')
);
REVOKE ALL ON desk_departments FROM PUBLIC;

-- The session's login, not the current role: SET ROLE changes no desk's scope.
-- Stable, so that a statement computes it once as its index condition (and
-- the planner estimates with its value), and parallel safe, so that the
-- statements keep their parallel plans.
CREATE OR REPLACE FUNCTION desk_prefix() RETURNS text
  LANGUAGE sql STABLE PARALLEL SAFE SECURITY DEFINER
  AS $$ SELECT prefix FROM desk_departments WHERE login = session_user $$;

-- The least text above every code that begins with the prefix: the prefix
-- with its last character's successor, so that the range is exactly the codes
-- under the prefix and an index range on eid (text_pattern_ops) can serve it.
CREATE OR REPLACE FUNCTION desk_prefix_end() RETURNS text
  LANGUAGE sql STABLE PARALLEL SAFE SECURITY DEFINER
  AS $$ SELECT left(prefix, -1) || chr(ascii(right(prefix, 1)) + 1)
        FROM desk_departments WHERE login = session_user $$;

-- Adds a desk, or moves it to another department: LOGIN reads the lines
-- under PREFIX from its next session on. The policy's range and the report's
-- own prefix test are the same condition, which the planner takes for two
-- independent ones: it expects the square of the department's share of the
-- lines and picks nested loops over the view's code tables, two to three
-- times slower; a desk's sessions therefore plan without nested loops. They
-- also plan without parallel workers: a server that many desks share has
-- none to spare, and the detail statement orders by keys that may tie,
-- whose rows a parallel plan hands over in the workers' order, so that one
-- desk's workbooks would differ from run to run (see docs/performance.md).
-- The office run (talvenor-office) sets the same two for its own sessions
-- (kDeskPlanning in tools/office/OfficeWorker.h): keep them equal.
CREATE OR REPLACE PROCEDURE desk_add(login_name name, prefix_text text)
  LANGUAGE plpgsql
  AS $$
BEGIN
  INSERT INTO desk_departments VALUES (login_name, prefix_text)
    ON CONFLICT (login) DO UPDATE SET prefix = excluded.prefix;
  EXECUTE format('GRANT talvenor_desk TO %I', login_name);
  EXECUTE format('ALTER ROLE %I IN DATABASE %I SET enable_nestloop = off', login_name, current_database());
  EXECUTE format('ALTER ROLE %I IN DATABASE %I SET max_parallel_workers_per_gather = 0', login_name,
                 current_database());
END
$$;
REVOKE ALL ON PROCEDURE desk_add(name, text) FROM PUBLIC;

-- The functions find their table in this schema only (they run with the
-- owner's rights), and the roles may use the schema.
DO $$
BEGIN
  EXECUTE format('ALTER FUNCTION desk_prefix() SET search_path = %I, pg_temp', current_schema());
  EXECUTE format('ALTER FUNCTION desk_prefix_end() SET search_path = %I, pg_temp', current_schema());
  EXECUTE format('ALTER PROCEDURE desk_add(name, text) SET search_path = %I, pg_temp', current_schema());
  EXECUTE format('GRANT USAGE ON SCHEMA %I TO talvenor_desk, talvenor_bureau', current_schema());
END
$$;

GRANT SELECT ON busibudgetadj, pubdept, pubmoneykind, pubsubject, pubitem, vwbudgetadj
  TO talvenor_desk, talvenor_bureau;

-- The view reads its tables with its reader's rights, so that the policies
-- below are the reader's, not the view owner's (who sees every row).
ALTER VIEW vwbudgetadj SET (security_invoker = true);

-- The policies: a range on eid, the index condition of the report's scans.
ALTER TABLE busibudgetadj ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS desk_lines ON busibudgetadj;
CREATE POLICY desk_lines ON busibudgetadj FOR SELECT TO talvenor_desk
  USING (eid ~>=~ desk_prefix() AND eid ~<~ desk_prefix_end());
DROP POLICY IF EXISTS bureau_lines ON busibudgetadj;
CREATE POLICY bureau_lines ON busibudgetadj FOR SELECT TO talvenor_bureau USING (true);

ALTER TABLE pubdept ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS desk_units ON pubdept;
CREATE POLICY desk_units ON pubdept FOR SELECT TO talvenor_desk
  USING (eid ~>=~ desk_prefix() AND eid ~<~ desk_prefix_end());
DROP POLICY IF EXISTS bureau_units ON pubdept;
CREATE POLICY bureau_units ON pubdept FOR SELECT TO talvenor_bureau USING (true);

COMMIT;
