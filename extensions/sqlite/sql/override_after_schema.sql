.echo on
.nullvalue (null)
.headers on
-- The replacement asked for after the connection has read a schema whose
-- partial index uses LIKE: that index holds the rows of SQLite's LIKE, so
-- the replacement must not answer through it. The schema is read again on
-- the load, and every statement meeting such an object fails, as when the
-- schema is first read with the replacement loaded.
CREATE TABLE t (x TEXT);
INSERT INTO t VALUES ('abc'), ('Abc'), ('ABC'), ('xyz');
CREATE INDEX partial ON t (x) WHERE x LIKE 'A%';
SELECT count(*) AS sqlite FROM t WHERE x LIKE 'A%';
.load ./ruraziz_sqlite sqlite3_rurazizlike_init
SELECT count(*) AS indexed FROM t WHERE x LIKE 'A%';
SELECT count(*) AS not_indexed FROM t NOT INDEXED WHERE x LIKE 'A%';
-- What meets no schema object answers with the module's rules.
SELECT 'ABC' LIKE 'abc' AS module_case, ruraziz_like('Abc', 'A%') AS own_name;
