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
