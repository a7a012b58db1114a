.echo on
.nullvalue (null)
.headers on
-- Each case beside the match it differs from: case-sensitive, one "_" per
-- 16-bit unit, trailing blanks of the subject ignored.
CREATE TABLE cases (id INTEGER PRIMARY KEY, subject TEXT, pattern TEXT);
INSERT INTO cases (subject, pattern) VALUES
    ('axxbz', 'a%b_'), ('ab', 'a%b_'), ('abz  ', 'a%b_'), ('abzz', 'a%b_'), ('abzbz', 'a%b_'),
    ('aab', '%ab'), ('abab', '%ab'), ('aXbYc', 'a%b%c'), ('aXcYb', 'a%b%c'),
    ('abc', '_%_'), ('a', '_%_'), ('xyz', '%_z'), ('z', '%_z'),
    ('', ''), ('   ', ''), ('a', ''), ('', '%'), ('anything', '%%%'),
    ('abc   ', 'abc'), ('abc' || char(9), 'abc'), ('ABC', 'abc'), ('abc', 'abc '), ('abc', 'abc_'),
    (' ', '_'), ('', '_'), ('  abc', 'abc'), ('abc', '%c  '),
    ('é', '_'), ('é', '__'), ('café', 'caf_'), ('résumé', '%é%'), ('Über', 'ü%'),
    ('日本語', '日本%'), ('日本語', '___'), ('😀', '_'), ('😀', '__'), ('a😀b', 'a%b'),
    ('abc' || char(0) || 'd', 'abc_d'), (CAST(x'ff' AS TEXT), '_'), (CAST(x'61ff62' AS TEXT), 'a_b');
SELECT id, quote(replace(subject, char(0), '<NUL>')) AS subject, quote(pattern) AS pattern, subject LIKE pattern AS module,
       like(pattern, subject) AS function_form, subject NOT LIKE pattern AS negated
  FROM cases ORDER BY id;

-- ESCAPE: the escaped character stands for itself; an escape may be any one
-- character, a wildcard or a non-ASCII one included.
WITH t(s, p, e) AS (VALUES ('a%b', 'a#%b', '#'), ('axb', 'a#%b', '#'), ('a_b', 'a#_b', '#'),
               ('axb', 'a#_b', '#'), ('a#b', 'a##b', '#'), ('100%', '%0!%', '!'),
               ('a%b', 'a%%b', '%'), ('axb', 'a%%b', '%'), ('a_b', 'a__b', '_'),
               ('a%b', 'aé%b', 'é'), ('aéb', 'aééb', 'é'), ('abc  ', 'a_c', '#'))
SELECT s, p, e, s LIKE p ESCAPE e AS module FROM t;

-- Escape misuse is an SQL error with the module's message.
SELECT 'ab' LIKE 'ab#' ESCAPE '#';
SELECT 'ab' LIKE '#a' ESCAPE '#';
SELECT 'a_b' LIKE 'a_b' ESCAPE '_';
SELECT 'ab' LIKE 'ab' ESCAPE '';
SELECT 'ab' LIKE 'ab' ESCAPE '##';
-- The escape is checked even when the pattern has none.
SELECT 'ab' LIKE 'ab' ESCAPE 'xy';

-- NULL in, NULL out.
SELECT NULL LIKE 'a', 'a' LIKE NULL, 'a' LIKE 'a' ESCAPE NULL, NULL LIKE 'a#' ESCAPE '#';

-- One statement, a different pattern or escape on every row (rows 7 and 8
-- differ only in the escape's second byte): each row gets its own answer.
WITH t(n, s, p, e) AS (VALUES (1, 'abc', 'a%', '#'), (2, 'abc', 'x%', '#'), (3, 'a%c', 'a!%c', '!'),
               (4, 'a%c', 'a#%c', '!'), (5, 'a%c', 'a#%c', '#'), (6, 'zzz', 'z__', '#'),
               (7, 'a_b', 'aé_b', 'é'), (8, 'a_b', 'aé_b', 'è'))
SELECT n, s, p, e, s LIKE p ESCAPE e AS module FROM t ORDER BY n;
-- A constant pattern and a changing escape.
WITH t(n, e) AS (VALUES (1, 'é'), (2, 'è'), (3, 'é'), (4, '#'))
SELECT n, e, 'a_b' LIKE 'aé_b' ESCAPE e AS module FROM t ORDER BY n;

-- A pattern longer than the connection's limit is refused, as SQLite's own
-- LIKE refuses it; the limit counts bytes.
.limit like_pattern_length 6
SELECT 'abcdef' LIKE 'abcdef';
SELECT 'abcdefg' LIKE 'abcdefg';
SELECT 'éé' LIKE 'ééé';
SELECT 'abc' LIKE 'a%' ESCAPE '#';

-- This pragma puts SQLite's own LIKE back; loading the extension again
-- brings the module's back.
.limit like_pattern_length 50000
PRAGMA case_sensitive_like = 1;
SELECT 'abc  ' LIKE 'abc' AS own;
.load ./ruraziz_sqlite
SELECT 'abc  ' LIKE 'abc' AS module;
