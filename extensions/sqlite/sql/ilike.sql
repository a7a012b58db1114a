.echo on
.nullvalue (null)
.headers on
-- ruraziz_ilike(subject, pattern [, escape]): the module's LIKE on the
-- three texts case-folded, as ruraziz-host's ILIKE; each case beside the
-- case-sensitive ruraziz_like.
CREATE TABLE cases (id INTEGER PRIMARY KEY, subject TEXT, pattern TEXT);
INSERT INTO cases (subject, pattern) VALUES
    ('ABC', 'abc'), ('abc', 'A_C'), ('ABC  ', 'abc'), ('Straße', 'STRASSE'), ('STRASSE', 'straße'),
    ('Straße', 'stra_e'), ('Straße', 'stra__e'), ('ΣΊΣΥΦΟΣ', 'σίσυφος'), ('Σίσυφος', 'σίσυφοσ'),
    ('K', 'k'), ('ﬃ', 'FFI'), ('ΐ', 'ΐ'), ('Über', 'ü%'), ('ÉLODIE', '%é%'), ('日本語', '日本%'),
    ('a' || CAST(x'ff' AS TEXT) || 'B', 'A_b'), ('', ''), ('x', '');
SELECT id, quote(subject) AS subject, quote(pattern) AS pattern,
       ruraziz_ilike(subject, pattern) AS folded, ruraziz_like(subject, pattern) AS plain
  FROM cases ORDER BY id;

-- A pattern from a column is folded per row, a constant once per statement;
-- a subject longer than any before grows the folded buffer.
SELECT id, ruraziz_ilike(subject, 'STRA%') AS constant FROM cases WHERE id <= 7 ORDER BY id;
SELECT ruraziz_ilike(x, '%ẞ') FROM (SELECT 'short ss' AS x UNION ALL SELECT replace(printf('%.200c', 'a'), 'a', 'Ǆ') || 'SS');

-- The escape is folded too: an escape that folds to two characters is an
-- error, as in the tool; NULL anywhere is NULL.
SELECT ruraziz_ilike('100%', '100#%', '#'), ruraziz_ilike('100x', '100#%', '#'), ruraziz_ilike('A_B', 'a!_b', '!');
SELECT ruraziz_ilike('Ss', 'sK', 'K');
SELECT ruraziz_ilike('x', 'x', 'ß');
SELECT ruraziz_ilike('x', 'x', '');
SELECT ruraziz_ilike(NULL, 'a'), ruraziz_ilike('a', NULL), ruraziz_ilike('a', 'a', NULL);
-- The escape may change from row to row.
SELECT e, ruraziz_ilike('A%B', 'a' || e || '%b', e) FROM (SELECT '#' AS e UNION ALL SELECT '!' UNION ALL SELECT 'ß');
