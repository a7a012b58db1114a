CREATE EXTENSION ruraziz;
\pset null '(null)'

-- ruraziz_ilike(subject, pattern [, escape]): the module's LIKE on the
-- three texts case-folded, as ruraziz-host's ILIKE; beside each, the
-- case-sensitive ruraziz_like and the server's own ILIKE, whose folding
-- is a lower-casing ('ß' stays one character).
CREATE TABLE cases (id serial, subject text, pattern text);
INSERT INTO cases (subject, pattern) VALUES
    ('ABC', 'abc'), ('abc', 'A_C'), ('ABC  ', 'abc'), ('Straße', 'STRASSE'), ('STRASSE', 'straße'),
    ('Straße', 'stra_e'), ('Straße', 'stra__e'), ('ΣΊΣΥΦΟΣ', 'σίσυφος'), ('Σίσυφος', 'σίσυφοσ'),
    ('K', 'k'), ('ﬃ', 'FFI'), ('ΐ', 'ΐ'), ('Über', 'ü%'), ('ÉLODIE', '%é%'), ('日本語', '日本%'),
    ('', ''), ('x', '');
SELECT id, quote_literal(subject) AS subject, quote_literal(pattern) AS pattern,
       ruraziz_ilike(subject, pattern) AS folded, ruraziz_like(subject, pattern) AS plain,
       subject ILIKE pattern AS server
  FROM cases ORDER BY id;

-- A constant pattern is folded once per call site; a subject longer than
-- any before grows the site's folded buffer; a long subject is read from
-- its compressed form.
SELECT id, ruraziz_ilike(subject, 'STRA%') AS constant FROM cases WHERE id <= 7 ORDER BY id;
SELECT ruraziz_ilike(x, '%ẞ') FROM (VALUES ('short ss'), (repeat('Ǆ', 200) || 'SS')) t(x);
CREATE TABLE long_texts (s text);
INSERT INTO long_texts VALUES (repeat('Straße ', 20000));
SELECT ruraziz_ilike(s, 'STRASSE %STRASSE') AS long_subject FROM long_texts;

-- The escape is folded too: one that folds to two characters is an error,
-- as in the tool, with SQLSTATE 22025; NULL anywhere is NULL.
SELECT ruraziz_ilike('100%', '100#%', '#'), ruraziz_ilike('100x', '100#%', '#'),
       ruraziz_ilike('A_B', 'a!_b', '!');
SELECT ruraziz_ilike('Ss', 'sK', 'K');
\echo :LAST_ERROR_SQLSTATE
SELECT ruraziz_ilike('x', 'x', 'ß');
\echo :LAST_ERROR_SQLSTATE
SELECT ruraziz_ilike('x', 'x', '');
\echo :LAST_ERROR_SQLSTATE
SELECT ruraziz_ilike(NULL, 'a'), ruraziz_ilike('a', NULL), ruraziz_ilike('a', 'a', NULL);

-- A pattern and escape from the row, and a parameter that changes between
-- calls of one expression.
SELECT e, ruraziz_ilike('A%B', 'a' || e || '%b', e) FROM (VALUES ('#'), ('!'), ('é')) t(e);
CREATE FUNCTION matches(s text, p text) RETURNS boolean LANGUAGE plpgsql AS
$$ BEGIN RETURN ruraziz_ilike(s, p); END $$;
SELECT matches('STRASSE', 'straße'), matches('STRASSE', 'strase'), matches('Σ', 'ς');

-- In a LATIN1 database the texts are converted to UTF-8 first, then folded.
CREATE DATABASE ilike_latin1_test ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c ilike_latin1_test
\encoding UTF8
CREATE EXTENSION ruraziz;
SELECT ruraziz_ilike('STRASSE', 'straße') AS sharp_s, ruraziz_ilike('ÉTÉ', 'été') AS accented,
       ruraziz_ilike('a_b', 'AÉ_B', 'é') AS folded_escape;

-- A database on the previous version gets ruraziz_ilike by updating.
CREATE DATABASE ilike_update_test;
\c ilike_update_test
CREATE EXTENSION ruraziz VERSION '1.1';
SELECT ruraziz_ilike('A', 'a');
ALTER EXTENSION ruraziz UPDATE;
SELECT extversion FROM pg_extension WHERE extname = 'ruraziz';
SELECT ruraziz_ilike('A', 'a');
\c postgres
DROP DATABASE ilike_latin1_test;
DROP DATABASE ilike_update_test;
