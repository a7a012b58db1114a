CREATE EXTENSION ruraziz;
-- A constant pattern's fixed prefix lets a btree index that orders texts by
-- their bytes (the C collation, or text_pattern_ops) give the candidate
-- rows; the call rechecks each. Subjects are random texts over an alphabet
-- with the characters the rules treat specially: blanks (trailing ones are
-- ignored), the wildcards and an escape as data, characters of two and
-- three bytes, one outside the BMP (two units), and U+FFFD.
SELECT setseed(0.19);
CREATE TABLE words (id int, s text COLLATE "C");
INSERT INTO words
SELECT id, (SELECT string_agg((ARRAY['a', 'b', 'c', ' ', '%', '_', '#', 'é', '€', '😀', 'A', '�'])
                              [1 + floor(random() * 12)::int], '')
            FROM generate_series(1, (random() * 7)::int + (id % 2)))
FROM generate_series(1, 100000) id;
INSERT INTO words VALUES (0, 'abc'), (0, 'abc  '), (0, 'ab%c'), (0, 'ab'), (0, 'a😀c'), (0, 'été');
CREATE INDEX words_c ON words (s);
CREATE TABLE patterned (LIKE words);
INSERT INTO patterned SELECT * FROM words;
ALTER TABLE patterned ALTER COLUMN s TYPE text COLLATE "und-x-icu";
CREATE INDEX patterned_ops ON patterned (s text_pattern_ops);
ANALYZE words, patterned;

-- Whether the plan of a query reads the index for it, when it may.
CREATE FUNCTION uses_index(query text) RETURNS boolean LANGUAGE plpgsql
SET enable_seqscan = off AS $$
DECLARE line text;
BEGIN
    FOR line IN EXECUTE 'EXPLAIN (COSTS OFF) ' || query LOOP
        IF line LIKE '%Index Cond%' THEN RETURN true; END IF;
    END LOOP;
    RETURN false;
END $$;
-- The rows of a query through the index (as uses_index plans it), and by a
-- sequential scan.
CREATE FUNCTION index_ids(query text) RETURNS SETOF int LANGUAGE plpgsql
SET enable_seqscan = off AS $$ BEGIN RETURN QUERY EXECUTE query; END $$;
CREATE FUNCTION seq_ids(query text) RETURNS SETOF int LANGUAGE plpgsql
SET enable_indexscan = off SET enable_indexonlyscan = off SET enable_bitmapscan = off
AS $$ BEGIN RETURN QUERY EXECUTE query; END $$;

CREATE TABLE shapes (shape text, condition text);
INSERT INTO shapes VALUES
    ('prefix',                 $$ruraziz_like(s, 'ab%')$$),
    ('exact',                  $$ruraziz_like(s, 'abc')$$),
    ('_ after the prefix',     $$ruraziz_like(s, 'a_c%')$$),
    ('escaped % in the prefix', $$ruraziz_like(s, 'ab#%%', '#')$$),
    ('escaped escape',         $$ruraziz_like(s, 'a##%', '#')$$),
    ('escaped _ then _',       $$ruraziz_like(s, 'a#__%', '#')$$),
    ('blank in the prefix',    $$ruraziz_like(s, 'a %')$$),
    ('empty prefix',           $$ruraziz_like(s, '%bc')$$),
    ('non-ASCII prefix',       $$ruraziz_like(s, 'é€%')$$),
    ('outside the BMP',        $$ruraziz_like(s, 'a😀%')$$),
    ('U+FFFD ends the prefix', $$ruraziz_like(s, 'a�%')$$),
    ('last character 😀',      $$ruraziz_like(s, '😀😀%')$$);
SELECT shape, tab,
       uses_index(format('SELECT id FROM %s WHERE %s', tab, condition)) AS index_used,
       (SELECT count(*) FROM seq_ids(format('SELECT id FROM %s WHERE %s', tab, condition))) > 0 AS some_rows,
       (SELECT count(*) FROM (
            (SELECT * FROM seq_ids(format('SELECT id FROM %s WHERE %s', tab, condition))
             EXCEPT ALL SELECT * FROM index_ids(format('SELECT id FROM %s WHERE %s', tab, condition)))
            UNION ALL
            (SELECT * FROM index_ids(format('SELECT id FROM %s WHERE %s', tab, condition))
             EXCEPT ALL SELECT * FROM seq_ids(format('SELECT id FROM %s WHERE %s', tab, condition)))) d)
       AS differences
FROM shapes, (VALUES ('words'), ('patterned')) AS tables(tab)
ORDER BY tab DESC, shape;

-- The range shown, with the call kept as the recheck (an index scan, so
-- that the plan's shape does not hang on the sampled statistics).
SET enable_bitmapscan = off;
SET enable_seqscan = off;
EXPLAIN (COSTS OFF) SELECT id FROM words WHERE ruraziz_like(s, 'ab#%c', '#');
EXPLAIN (COSTS OFF) SELECT id FROM patterned WHERE ruraziz_like(s, 'é€%');
RESET enable_bitmapscan;
RESET enable_seqscan;
-- An index in another collation orders texts otherwise: not used.
CREATE INDEX patterned_icu ON patterned (s);
DROP INDEX patterned_ops;
SELECT uses_index($$SELECT id FROM patterned WHERE ruraziz_like(s, 'ab%')$$) AS icu_index_used;
-- A misused escape raises at every row: no range may skip those rows.
SET enable_seqscan = off;
SELECT uses_index($$SELECT id FROM words WHERE ruraziz_like(s, 'ab#x%', '#')$$) AS misused_escape_index_used;
SELECT count(*) FROM words WHERE ruraziz_like(s, 'ab#x%', '#');
SELECT count(*) FROM words WHERE ruraziz_like(s, 'ab%', '');
RESET enable_seqscan;
-- A pattern from a column is not constant: no range.
SELECT uses_index($$SELECT id FROM words WHERE ruraziz_like(s, s || '%')$$) AS column_pattern_index_used;

-- The planner estimates the rows a constant pattern selects from the
-- column's statistics, as for its own LIKE (here 30000 of 130000; without
-- an estimate it takes a third of them).
CREATE TABLE cities (s text COLLATE "C");
INSERT INTO cities SELECT md5(i::text) FROM generate_series(1, 100000) i;
INSERT INTO cities SELECT 'San Jose' FROM generate_series(1, 30000);
ANALYZE cities;
CREATE FUNCTION estimated_rows(query text) RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE plan json;
BEGIN
    EXECUTE 'EXPLAIN (FORMAT JSON) ' || query INTO plan;
    RETURN (plan -> 0 -> 'Plan' ->> 'Plan Rows')::numeric;
END $$;
SELECT estimated_rows($$SELECT * FROM cities WHERE ruraziz_like(s, 'San%')$$) BETWEEN 25000 AND 35000
       AS prefix_estimated,
       estimated_rows($$SELECT * FROM cities WHERE ruraziz_like(s, 'zzz%')$$) < 100 AS rare_prefix_estimated;

-- The escape form is estimated too, with its pattern read in the server's
-- syntax, and so is a pattern without a wildcard, with the subjects the
-- trailing blanks let match: beside the server's own LIKE on the same rows,
-- whether each estimate is within twice the rows found.
CREATE TABLE codes (s text COLLATE "C");
INSERT INTO codes SELECT md5(i::text) FROM generate_series(1, 20000) i;
INSERT INTO codes SELECT 'ab_' || i FROM generate_series(1, 300) i;
INSERT INTO codes SELECT 'ab\' || i FROM generate_series(1, 300) i;
INSERT INTO codes SELECT 'exact' || repeat(' ', i % 3) FROM generate_series(1, 300) i;
-- A sample as large as the table, so that the statistics (and so the
-- estimates) are the same on every run.
ALTER TABLE codes ALTER COLUMN s SET STATISTICS 200;
ANALYZE codes;
CREATE FUNCTION estimate_within_twice(condition text) RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE estimated numeric; found numeric;
BEGIN
    estimated := estimated_rows('SELECT * FROM codes WHERE ' || condition);
    EXECUTE 'SELECT count(*) FROM codes WHERE ' || condition INTO found;
    RETURN estimated BETWEEN found / 2 AND found * 2;
END $$;
SELECT ours, estimate_within_twice(ours) AS ours_within_twice,
       servers, estimate_within_twice(servers) AS servers_within_twice
FROM (VALUES ($$ruraziz_like(s, 'ab#_%', '#')$$, $$s LIKE 'ab#_%' ESCAPE '#'$$),
             ($$ruraziz_like(s, 'ab\%')$$, $$s LIKE 'ab\\%'$$),
             ($$ruraziz_like(s, 'exact')$$, $$s LIKE 'exact'$$),
             ($$ruraziz_like(s, 'exa_t')$$, $$s LIKE 'exa_t'$$)) AS cases(ours, servers);

-- A column of a nondeterministic collation: the module ignores collations,
-- and the estimate takes the database's.
CREATE COLLATION case_blind (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
CREATE TABLE named (s text COLLATE case_blind);
INSERT INTO named VALUES ('Ann'), ('ann'), ('Bob');
ANALYZE named;
SELECT s FROM named WHERE ruraziz_like(s, 'A%') OR ruraziz_like(s, '_o_', '#') ORDER BY s COLLATE "C";

-- =* with an index on the expression.
CREATE TABLE people (last text);
INSERT INTO people SELECT (ARRAY['Smith', 'Smyth', 'Jones', 'Schmidt', 'Brown'])[1 + i % 5] || repeat('x', i % 3)
FROM generate_series(1, 20000) i;
CREATE INDEX people_smith ON people ((last =* 'Smith'));
ANALYZE people;
SET enable_seqscan = off;
SELECT uses_index($$SELECT * FROM people WHERE last =* 'Smith'$$) AS sounds_like_index_used;
SELECT count(*) AS indexed FROM people WHERE last =* 'Smith';
RESET enable_seqscan;
SELECT count(*) AS scanned FROM people WHERE last || '' =* 'Smith';

-- A database with the first version of the extension gets the range, and
-- a trigram index's condition, once the extension is updated.
CREATE DATABASE index_update_test;
\c index_update_test
CREATE EXTENSION ruraziz VERSION '1.0';
CREATE TABLE t (s text COLLATE "C");
INSERT INTO t SELECT md5(i::text) FROM generate_series(1, 10000) i;
CREATE INDEX ON t (s);
ANALYZE t;
EXPLAIN (COSTS OFF) SELECT * FROM t WHERE ruraziz_like(s, 'abc%');
CREATE EXTENSION pg_trgm;
CREATE TABLE trigrams AS SELECT * FROM t;
CREATE INDEX ON trigrams USING gin (s gin_trgm_ops);
ANALYZE trigrams;
EXPLAIN (COSTS OFF) SELECT * FROM trigrams WHERE ruraziz_like(s, '%abc%');
ALTER EXTENSION ruraziz UPDATE;
EXPLAIN (COSTS OFF) SELECT * FROM t WHERE ruraziz_like(s, 'abc%');
EXPLAIN (COSTS OFF) SELECT * FROM trigrams WHERE ruraziz_like(s, '%abc%');

-- In SQL_ASCII a byte that is not UTF-8 reaches the module as U+FFFD: a
-- U+FFFD in the pattern matches it, so the range ends before it.
CREATE DATABASE index_sql_ascii_test ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c index_sql_ascii_test
CREATE EXTENSION ruraziz;
CREATE TABLE t (s text);
INSERT INTO t SELECT md5(i::text) FROM generate_series(1, 10000) i;
INSERT INTO t VALUES (E'a\xe9b'), (E'a\xef\xbf\xbdb');
CREATE INDEX ON t (s);
ANALYZE t;
SET enable_seqscan = off;
SELECT encode(convert_to(s, 'SQL_ASCII'), 'hex') AS matched
FROM t WHERE ruraziz_like(s, E'a\xef\xbf\xbd%') ORDER BY 1;
EXPLAIN (COSTS OFF) SELECT s FROM t WHERE ruraziz_like(s, E'a\xef\xbf\xbd%');

-- In a single-byte encoding a character stands for its byte when no other
-- byte converts to it, as in LATIN1: the range holds it, and ends after the
-- next byte.
CREATE DATABASE index_latin1_test ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c index_latin1_test
\encoding UTF8
CREATE EXTENSION ruraziz;
CREATE TABLE t (s text);
INSERT INTO t SELECT md5(i::text) FROM generate_series(1, 10000) i;
INSERT INTO t VALUES ('aé'), ('aéb'), ('ab'), ('é');
CREATE INDEX ON t (s);
ANALYZE t;
SET enable_seqscan = off;
SELECT s FROM t WHERE ruraziz_like(s, 'aé%') ORDER BY 1;
EXPLAIN (COSTS OFF) SELECT s FROM t WHERE ruraziz_like(s, 'aé%');
EXPLAIN (COSTS OFF) SELECT s FROM t WHERE ruraziz_like(s, 'é%');
