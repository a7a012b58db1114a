CREATE EXTENSION ruraziz;
-- A call site that may hold 64 kB cannot widen a subject of 100000
-- characters: the module's fatal error arrives as the server's out of memory.
SET ruraziz.site_memory_limit = '64kB';
SELECT ruraziz_like(repeat('a', 100000), '%b');
\echo :LAST_ERROR_SQLSTATE
-- The same in the middle of a table: the query fails, the session goes on.
CREATE TABLE subjects AS SELECT n, repeat('a', n) || 'b' AS s FROM (VALUES (1), (100000), (2)) AS t(n);
SELECT n, ruraziz_like(s, '%b') FROM subjects ORDER BY n;
SELECT n, ruraziz_like(s, '%b') FROM subjects WHERE n < 1000 ORDER BY n;
RESET ruraziz.site_memory_limit;
SELECT n, ruraziz_like(s, '%b') FROM subjects ORDER BY n;
-- A pattern the site cannot make within its limit fails the same way, when
-- it is a constant and when each row brings its own; the next query's site
-- starts afresh.
SET ruraziz.site_memory_limit = '64kB';
SELECT ruraziz_like('a', repeat('a_', 50000));
\echo :LAST_ERROR_SQLSTATE
CREATE TABLE patterns AS SELECT n, CASE WHEN n = 2 THEN repeat('a_', 50000) ELSE 'a%' END AS p
FROM generate_series(1, 3) n;
SELECT n, ruraziz_like('abc', p) FROM patterns ORDER BY n;
SELECT n, ruraziz_like('abc', p) FROM patterns WHERE n <> 2 ORDER BY n;
RESET ruraziz.site_memory_limit;
SELECT n, ruraziz_like('abc', p) FROM patterns ORDER BY n;
