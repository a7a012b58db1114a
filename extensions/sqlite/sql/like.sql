.echo on
.nullvalue (null)
.headers on
-- The module's LIKE as ruraziz_like(subject, pattern [, escape]).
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
-- Beside each, SQLite's own LIKE, which loading the extension leaves as it is.
SELECT id, quote(replace(subject, char(0), '<NUL>')) AS subject, quote(pattern) AS pattern,
       ruraziz_like(subject, pattern) AS module, NOT ruraziz_like(subject, pattern) AS negated,
       subject LIKE pattern AS sqlite
  FROM cases ORDER BY id;

-- ESCAPE: the escaped character stands for itself; an escape may be any one
-- character, a wildcard or a non-ASCII one included.
WITH t(s, p, e) AS (VALUES ('a%b', 'a#%b', '#'), ('axb', 'a#%b', '#'), ('a_b', 'a#_b', '#'),
               ('axb', 'a#_b', '#'), ('a#b', 'a##b', '#'), ('100%', '%0!%', '!'),
               ('a%b', 'a%%b', '%'), ('axb', 'a%%b', '%'), ('a_b', 'a__b', '_'),
               ('a%b', 'aé%b', 'é'), ('aéb', 'aééb', 'é'), ('abc  ', 'a_c', '#'))
SELECT s, p, e, ruraziz_like(s, p, e) AS module FROM t;

-- Escape misuse is an SQL error with the module's message.
SELECT ruraziz_like('ab', 'ab#', '#');
SELECT ruraziz_like('ab', '#a', '#');
SELECT ruraziz_like('a_b', 'a_b', '_');
SELECT ruraziz_like('ab', 'ab', '');
SELECT ruraziz_like('ab', 'ab', '##');
-- The escape is checked even when the pattern has none.
SELECT ruraziz_like('ab', 'ab', 'xy');

-- NULL in, NULL out.
SELECT ruraziz_like(NULL, 'a'), ruraziz_like('a', NULL), ruraziz_like('a', 'a', NULL),
       ruraziz_like(NULL, 'a#', '#');

-- One statement, a different pattern or escape on every row (rows 7 and 8
-- differ only in the escape's second byte): each row gets its own answer.
WITH t(n, s, p, e) AS (VALUES (1, 'abc', 'a%', '#'), (2, 'abc', 'x%', '#'), (3, 'a%c', 'a!%c', '!'),
               (4, 'a%c', 'a#%c', '!'), (5, 'a%c', 'a#%c', '#'), (6, 'zzz', 'z__', '#'),
               (7, 'a_b', 'aé_b', 'é'), (8, 'a_b', 'aé_b', 'è'))
SELECT n, s, p, e, ruraziz_like(s, p, e) AS module FROM t ORDER BY n;
-- A constant pattern and a changing escape.
WITH t(n, e) AS (VALUES (1, 'é'), (2, 'è'), (3, 'é'), (4, '#'))
SELECT n, e, ruraziz_like('a_b', 'aé_b', e) AS module FROM t ORDER BY n;

-- A pattern longer than the connection's limit is refused, as SQLite's own
-- LIKE refuses it; the limit counts bytes.
.limit like_pattern_length 6
SELECT ruraziz_like('abcdef', 'abcdef');
SELECT ruraziz_like('abcdefg', 'abcdefg');
SELECT ruraziz_like('éé', 'ééé');
SELECT ruraziz_like('abc', 'a%', '#');

.limit like_pattern_length 50000
-- Numbers and blobs take part as their text; two or three arguments only.
SELECT ruraziz_like(12345, '12%'), ruraziz_like(x'616263', 'a_c'), ruraziz_like('a1', 'a' || 1);
SELECT ruraziz_like('a');
SELECT ruraziz_like('a', 'b', 'c', 'd');
