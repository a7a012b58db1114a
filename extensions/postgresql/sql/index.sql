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

-- Whether the plan of a query reads an index for it.
CREATE FUNCTION uses_index(query text) RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE line text;
BEGIN
    FOR line IN EXECUTE 'EXPLAIN (COSTS OFF) ' || query LOOP
        IF line LIKE '%Index Cond%' THEN RETURN true; END IF;
    END LOOP;
    RETURN false;
END $$;
-- The rows of a query with the planner kept to one kind of plan.
CREATE FUNCTION ids(query text, plan text) RETURNS SETOF int LANGUAGE plpgsql AS $$
BEGIN
    IF plan = 'index' THEN SET LOCAL enable_seqscan = off;
    ELSE SET LOCAL enable_indexscan = off; SET LOCAL enable_indexonlyscan = off; SET LOCAL enable_bitmapscan = off;
    END IF;
    RETURN QUERY EXECUTE query;
END $$;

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
       (SELECT count(*) FROM ids(format('SELECT id FROM %s WHERE %s', tab, condition), 'seq')) > 0 AS some_rows,
       (SELECT count(*) FROM (
            (SELECT * FROM ids(format('SELECT id FROM %s WHERE %s', tab, condition), 'seq')
             EXCEPT ALL SELECT * FROM ids(format('SELECT id FROM %s WHERE %s', tab, condition), 'index'))
            UNION ALL
            (SELECT * FROM ids(format('SELECT id FROM %s WHERE %s', tab, condition), 'index')
             EXCEPT ALL SELECT * FROM ids(format('SELECT id FROM %s WHERE %s', tab, condition), 'seq'))) d)
       AS differences
FROM shapes, (VALUES ('words'), ('patterned')) AS tables(tab)
ORDER BY tab DESC, shape;

-- The range shown, with the call kept as the recheck.
EXPLAIN (COSTS OFF) SELECT id FROM words WHERE ruraziz_like(s, 'ab#%c', '#');
EXPLAIN (COSTS OFF) SELECT id FROM patterned WHERE ruraziz_like(s, 'é€%');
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

-- A database with the first version of the extension gets the range once
-- the extension is updated.
CREATE DATABASE index_update_test;
\c index_update_test
CREATE EXTENSION ruraziz VERSION '1.0';
CREATE TABLE t (s text COLLATE "C");
INSERT INTO t SELECT md5(i::text) FROM generate_series(1, 10000) i;
CREATE INDEX ON t (s);
ANALYZE t;
EXPLAIN (COSTS OFF) SELECT * FROM t WHERE ruraziz_like(s, 'abc%');
ALTER EXTENSION ruraziz UPDATE;
EXPLAIN (COSTS OFF) SELECT * FROM t WHERE ruraziz_like(s, 'abc%');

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
