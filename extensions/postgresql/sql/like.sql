CREATE EXTENSION ruraziz;
\pset null '(null)'

-- Each case as a match/non-match pair where it helps: case-sensitive, one
-- "_" per 16-bit unit, trailing blanks of the subject ignored.
CREATE TABLE cases (id serial, subject text, pattern text);
INSERT INTO cases (subject, pattern) VALUES
    ('axxbz', 'a%b_'), ('ab', 'a%b_'), ('abz  ', 'a%b_'), ('abzz', 'a%b_'), ('abzbz', 'a%b_'),
    ('aab', '%ab'), ('abab', '%ab'), ('aXbYc', 'a%b%c'), ('aXcYb', 'a%b%c'),
    ('abc', '_%_'), ('a', '_%_'), ('xyz', '%_z'), ('z', '%_z'),
    ('', ''), ('   ', ''), ('a', ''), ('', '%'), ('anything', '%%%'),
    ('abc   ', 'abc'), (E'abc\t', 'abc'), ('ABC', 'abc'), ('abc', 'abc '), ('abc', 'abc_'),
    (' ', '_'), ('', '_'), ('  abc', 'abc'), ('abc', '%c  '),
    ('é', '_'), ('é', '__'), ('café', 'caf_'), ('résumé', '%é%'), ('Über', 'ü%'),
    ('日本語', '日本%'), ('日本語', '___'), ('😀', '_'), ('😀', '__'), ('a😀b', 'a%b');
SELECT id, quote_literal(subject) AS subject, quote_literal(pattern) AS pattern,
       ruraziz_like(subject, pattern) AS module,
       subject LIKE pattern AS server
  FROM cases ORDER BY id;

-- ESCAPE: the escaped character stands for itself; an escape may be any one
-- character, a wildcard or a non-ASCII one included.
SELECT s, p, e, ruraziz_like(s, p, e)
  FROM (VALUES ('a%b', 'a#%b', '#'), ('axb', 'a#%b', '#'), ('a_b', 'a#_b', '#'),
               ('axb', 'a#_b', '#'), ('a#b', 'a##b', '#'), ('100%', '%0!%', '!'),
               ('a%b', 'a%%b', '%'), ('axb', 'a%%b', '%'), ('a_b', 'a__b', '_'),
               ('a%b', 'aé%b', 'é'), ('aéb', 'aééb', 'é'), ('abc  ', 'a_c', '#'))
       AS t(s, p, e);

-- Escape misuse is an error with the module's message and SQLSTATE 22025.
SELECT ruraziz_like('ab', 'ab#', '#');
\echo :LAST_ERROR_SQLSTATE
SELECT ruraziz_like('ab', '#a', '#');
\echo :LAST_ERROR_SQLSTATE
SELECT ruraziz_like('a_b', 'a_b', '_');
\echo :LAST_ERROR_SQLSTATE
SELECT ruraziz_like('ab', 'ab', '');
\echo :LAST_ERROR_SQLSTATE
SELECT ruraziz_like('ab', 'ab', '##');
\echo :LAST_ERROR_SQLSTATE
-- The escape is checked even when the pattern has none.
SELECT ruraziz_like('ab', 'ab', 'xy');
\echo :LAST_ERROR_SQLSTATE

-- NULL in, NULL out.
SELECT ruraziz_like(NULL, 'a'), ruraziz_like('a', NULL), ruraziz_like('a', 'a', NULL),
       ruraziz_like(NULL, 'a#', '#');

-- One call site, a different pattern or escape on every row (rows 7 and 8
-- differ only in the escape's second byte): each row gets its own answer.
SELECT s, p, e, ruraziz_like(s, p, e)
  FROM (VALUES (1, 'abc', 'a%', '#'), (2, 'abc', 'x%', '#'), (3, 'a%c', 'a!%c', '!'),
               (4, 'a%c', 'a#%c', '!'), (5, 'a%c', 'a#%c', '#'), (6, 'zzz', 'z__', '#'),
               (7, 'a_b', 'aé_b', 'é'), (8, 'a_b', 'aé_b', 'è'))
       AS t(n, s, p, e) ORDER BY n;

-- A pattern that is a parameter may change between evaluations of one call
-- site: a PL/pgSQL loop over patterns, and a prepared statement run with
-- two patterns.
CREATE FUNCTION answers_of(subject text, patterns text[]) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    p text;
    answers text := '';
BEGIN
    FOREACH p IN ARRAY patterns LOOP
        answers := answers || CASE WHEN ruraziz_like(subject, p) THEN 't' ELSE 'f' END;
    END LOOP;
    RETURN answers;
END $$;
SELECT answers_of('abc', ARRAY['a%', 'x%', 'abc', '%b', '_b_', 'abcd']);
PREPARE like_of(text) AS SELECT ruraziz_like('abc', $1);
EXECUTE like_of('a%');
EXECUTE like_of('x%');
DEALLOCATE like_of;
DROP FUNCTION answers_of;

-- Long subjects kept compressed and kept out of line, beside the server's
-- own LIKE.
CREATE TABLE long_texts (storage text, t text);
INSERT INTO long_texts VALUES ('compressed', repeat('ab', 100000) || 'c');
ALTER TABLE long_texts ALTER COLUMN t SET STORAGE EXTERNAL;
INSERT INTO long_texts VALUES ('external', repeat('ab', 100000) || 'c');
SELECT storage, length(t), ruraziz_like(t, '%bc'), t LIKE '%bc' AS own,
       ruraziz_like(t, 'ab%c'), ruraziz_like(t, '%ac'), t LIKE '%ac' AS own
  FROM long_texts ORDER BY storage;
DROP TABLE long_texts;

-- Subjects of every length about the largest a row keeps with a one-byte
-- header (126 bytes), read in place up to it and the general way past it:
-- each row's whole text, and no more, is matched.
CREATE TABLE sizes AS SELECT n, repeat('x', n) || 'z' AS s FROM generate_series(0, 130) n;
SELECT count(*) AS rows, count(*) FILTER (WHERE ruraziz_like(s, '%z')) AS ending_z,
       count(*) FILTER (WHERE ruraziz_like(s, 'x%z')) AS x_to_z,
       count(*) FILTER (WHERE ruraziz_like(s, 'z')) AS only_z,
       count(*) FILTER (WHERE ruraziz_like(s, '%x')) AS ending_x,
       count(*) FILTER (WHERE NOT ruraziz_like(s, repeat('_', n + 1))) AS wrong_length
  FROM sizes;
DROP TABLE sizes;
