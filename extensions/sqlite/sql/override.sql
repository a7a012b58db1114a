.echo on
.nullvalue (null)
.headers on
-- The entry point that also puts the module's LIKE in place of SQLite's
-- like(): `x LIKE p [ESCAPE e]`, like(p, x [, e]) and NOT LIKE take the
-- module's rules.
SELECT 'abc  ' LIKE 'abc' AS sqlite, 'ABC' LIKE 'abc' AS sqlite_case;
.load ./ruraziz_sqlite sqlite3_rurazizlike_init
WITH t(s, p) AS (VALUES ('abc  ', 'abc'), ('ABC', 'abc'), ('😀', '_'), ('😀', '__'), ('a_c', 'a\_c'))
SELECT s, p, s LIKE p AS module, like(p, s) AS function_form, s NOT LIKE p AS negated,
       ruraziz_like(s, p) AS own_name FROM t;
WITH t(s, p, e) AS (VALUES ('a%b', 'a#%b', '#'), ('axb', 'a#%b', '#'), ('a%b', 'aé%b', 'é'),
                           ('abc  ', 'a_c', '#'))
SELECT s, p, e, s LIKE p ESCAPE e AS module, like(p, s, e) AS function_form FROM t;
SELECT 'ab' LIKE 'ab#' ESCAPE '#';
SELECT 'ab' LIKE 'ab' ESCAPE '';
SELECT NULL LIKE 'a', 'a' LIKE NULL, 'a' LIKE 'a' ESCAPE NULL;
.limit like_pattern_length 6
SELECT 'abcdefg' LIKE 'abcdefg';
.limit like_pattern_length 50000

-- No schema object may use it: each would keep answers that depend on
-- whether the extension is loaded. SQLite refuses an index, a CHECK
-- constraint or a generated column when it is made, and a default, a view
-- or a trigger when it is used.
CREATE TABLE t (x TEXT);
INSERT INTO t VALUES ('abc'), ('ABC');
CREATE INDEX expression ON t (x LIKE 'a%');
CREATE INDEX partial ON t (x) WHERE x LIKE 'a%';
CREATE TABLE checked (x TEXT CHECK (x LIKE 'a%'));
CREATE TABLE generated (x TEXT, y AS (x LIKE 'a%'));
CREATE TABLE defaulted (x TEXT, y DEFAULT ('a' LIKE 'a'));
INSERT INTO defaulted (x) VALUES ('a');
CREATE VIEW v AS SELECT x LIKE 'a%' AS m FROM t;
SELECT * FROM v;
CREATE TRIGGER trigger_using_it AFTER INSERT ON t BEGIN SELECT new.x LIKE 'a%'; END;
INSERT INTO t VALUES ('abd');
DROP VIEW v;
DROP TRIGGER trigger_using_it;
DROP TABLE defaulted;
SELECT x FROM t ORDER BY x;
.schema
-- Its own name stays usable there.
CREATE INDEX expression ON t (ruraziz_like(x, 'a%'));
SELECT x FROM t WHERE ruraziz_like(x, 'a%') = 1 ORDER BY x;

-- PRAGMA case_sensitive_like puts SQLite's own like() back, with the
-- pragma's case rule (OFF, SQLite's default, included); loading the entry
-- again brings the module's back.
PRAGMA case_sensitive_like = OFF;
SELECT 'abc  ' LIKE 'abc' AS sqlite, 'ABC' LIKE 'abc' AS sqlite_case;
.load ./ruraziz_sqlite sqlite3_rurazizlike_init
SELECT 'abc  ' LIKE 'abc' AS module, 'ABC' LIKE 'abc' AS module_case;
PRAGMA case_sensitive_like = ON;
SELECT 'abc  ' LIKE 'abc' AS sqlite, 'ABC' LIKE 'abc' AS sqlite_case;
-- The functions under their own names stay.
SELECT ruraziz_like('abc  ', 'abc') AS module, sounds_like('Lee', 'Li') AS alike;
