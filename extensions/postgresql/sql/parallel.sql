CREATE EXTENSION ruraziz;

-- A million rows: names, some with trailing blanks, some outside ASCII.
CREATE TABLE people AS
SELECT i AS id,
       (ARRAY['Smith', 'Smyth', 'Schmidt', 'Jones', 'Müller', 'Robert', 'Rupert', 'Lee'])[1 + i % 8]
       || substr(md5(i::text), 1, i % 5)
       || CASE WHEN i % 7 = 0 THEN '  ' ELSE '' END AS last
  FROM generate_series(1, 1000000) AS i;
ANALYZE people;

-- No name holds a blank but trailing ones, so the server's own LIKE on the
-- trimmed names must agree with the module.
SELECT count(*) FILTER (WHERE ruraziz_like(last, 'S%h')) AS module,
       count(*) FILTER (WHERE rtrim(last) LIKE 'S%h') AS server_trimmed
  FROM people;

SET max_parallel_workers_per_gather = 0;
CREATE TABLE serial_rows AS
SELECT id FROM people WHERE ruraziz_like(last, 'S%h') OR last =* 'Robert';
SELECT count(*) FROM serial_rows;

SET max_parallel_workers_per_gather = 4;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
EXPLAIN (COSTS OFF)
SELECT id FROM people WHERE ruraziz_like(last, 'S%h') OR last =* 'Robert';

-- The workers really ran the functions.
CREATE FUNCTION workers_launched(query text) RETURNS int LANGUAGE plpgsql AS $$
DECLARE plan json;
BEGIN
    EXECUTE 'EXPLAIN (ANALYZE, FORMAT JSON) ' || query INTO plan;
    RETURN (plan -> 0 -> 'Plan' ->> 'Workers Launched')::int;
END $$;
SELECT workers_launched('SELECT id FROM people WHERE ruraziz_like(last, ''S%h'') OR last =* ''Robert''') > 0
       AS workers_ran;

CREATE TABLE parallel_rows AS
SELECT id FROM people WHERE ruraziz_like(last, 'S%h') OR last =* 'Robert';
SELECT (SELECT count(*) FROM parallel_rows) AS parallel_count,
       (SELECT count(*) FROM (SELECT id FROM serial_rows EXCEPT SELECT id FROM parallel_rows) d) AS only_serial,
       (SELECT count(*) FROM (SELECT id FROM parallel_rows EXCEPT SELECT id FROM serial_rows) d) AS only_parallel;
