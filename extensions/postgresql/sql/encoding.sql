-- In a database whose encoding is not UTF-8 the texts are converted before
-- the module sees them: 'Ã©' is two characters in LATIN1, although its two
-- bytes would read as one character ('é') in UTF-8.
CREATE DATABASE latin1_test ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c latin1_test
\encoding UTF8
CREATE EXTENSION ruraziz;
SELECT ruraziz_like('Ã©', '__') AS two_characters, ruraziz_like('Ã©', '_') AS one_character,
       ruraziz_like('Ã©tÃ©  ', 'Ã©%Ã©') AS trailing_blanks,
       ruraziz_like('a_b', 'aÃ_b', 'Ã') AS latin1_escape;

-- Every text a database accepts answers. A byte sequence that does not
-- convert to UTF-8 is one unit per byte, as the module reads a byte it
-- cannot decode (U+FFFD), never an error. In SQL_ASCII the bytes are read as
-- they are: UTF-8 sequences are characters, any other byte one unit.
CREATE DATABASE sql_ascii_test ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c sql_ascii_test
CREATE EXTENSION ruraziz;
CREATE FUNCTION b(hex text) RETURNS text LANGUAGE sql AS $$ SELECT convert_from(decode(hex, 'hex'), 'SQL_ASCII') $$;
SELECT label, ruraziz_like(subject, pattern) AS matched
FROM (VALUES ('caf+E9 LIKE caf%',     b('636166e9'),   'caf%'),
             ('caf+E9 LIKE ____',     b('636166e9'),   '____'),
             ('caf+E9 LIKE ___',      b('636166e9'),   '___'),
             ('E9+A LIKE __',         b('e941'),       '__'),
             ('E9+A LIKE _A',         b('e941'),       '_A'),
             ('UTF-8 C3A9 LIKE _',        b('c3a9'),       '_'),
             ('E9 LIKE U+FFFD',       b('e9'),         b('efbfbd')),
             ('E9 LIKE E9',           b('e9'),         b('e9')),
             ('E9 E9 LIKE _',         b('e9e9'),       '_'),
             ('E9 E9 LIKE __',        b('e9e9'),       '__'))
     AS cases(label, subject, pattern);
SELECT ruraziz_like('a%', b('61e9') || '%', b('e9')) AS undecodable_escape,
       ruraziz_like(b('61e9'), b('61e9') || '%', b('e9')) AS escaped_percent_is_literal;

CREATE DATABASE win1252_test ENCODING 'WIN1252' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c win1252_test
CREATE EXTENSION ruraziz;
CREATE FUNCTION b(hex text) RETURNS text LANGUAGE sql AS $$ SELECT convert_from(decode(hex, 'hex'), 'WIN1252') $$;
-- 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character; 0x80 is the euro sign.
SELECT label, ruraziz_like(subject, pattern) AS matched
FROM (VALUES ('a+81+b LIKE a_b',      b('618162'),     'a_b'),
             ('a+81+b LIKE a%',       b('618162'),     'a%'),
             ('81 8D LIKE __',        b('818d'),       '__'),
             ('81 8D LIKE _',         b('818d'),       '_'),
             ('8F 90 9D LIKE ___',    b('8f909d'),     '___'),
             ('81 LIKE 8D',           b('81'),         b('8d')),
             ('80 (euro) LIKE _',     b('80'),         '_'),
             ('E9 (e acute) LIKE _',      b('e9'),         '_'),
             ('81 blanks LIKE _',     b('812020'),     '_'))
     AS cases(label, subject, pattern);
SELECT ruraziz_like('a%', b('6181') || '%', b('81')) AS unconverted_escape;
SELECT count(*) AS rows_matched FROM (SELECT b('61' || to_hex(n) || '62') AS s FROM generate_series(128, 255) n) t
WHERE ruraziz_like(s, 'a_b');

-- A multibyte encoding: 0xA2AF passes the database's checks but has no
-- UTF-8 equivalent (two units); 0xB0A1 converts (one). Long texts go
-- through the conversion in windows, which may cut a character.
CREATE DATABASE euc_jp_test ENCODING 'EUC_JP' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c euc_jp_test
CREATE EXTENSION ruraziz;
CREATE FUNCTION b(hex text) RETURNS text LANGUAGE sql AS $$ SELECT convert_from(decode(hex, 'hex'), 'EUC_JP') $$;
SELECT label, ruraziz_like(subject, pattern) AS matched
FROM (VALUES ('a+A2AF+b LIKE a__b',   b('61a2af62'),   'a__b'),
             ('a+A2AF+b LIKE a_b',    b('61a2af62'),   'a_b'),
             ('a+B0A1+b LIKE a_b',    b('61b0a162'),   'a_b'),
             ('long B0A1 LIKE 50000 _', 'a' || repeat(b('b0a1'), 50000), 'a' || repeat('_', 50000)),
             ('long B0A1 LIKE 49999 _', 'a' || repeat(b('b0a1'), 50000), 'a' || repeat('_', 49999)),
             ('long A2AF LIKE 100000 _', 'a' || repeat(b('a2af'), 50000), 'a' || repeat('_', 100000)),
             ('long mixed LIKE %B0A1', 'a' || repeat(b('a2afb0a1'), 30000), '%' || b('a2afb0a1')),
             ('long mixed LIKE _ times 90000', 'a' || repeat(b('a2afb0a1'), 30000), 'a' || repeat('_', 90000)))
     AS cases(label, subject, pattern);

-- An encoding with no conversion to UTF-8: ASCII is itself, and every other
-- byte is one unit (0x81E9, LATIN1's é there, is two).
CREATE DATABASE mule_test ENCODING 'MULE_INTERNAL' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c mule_test
CREATE EXTENSION ruraziz;
CREATE FUNCTION b(hex text) RETURNS text LANGUAGE sql AS $$ SELECT convert_from(decode(hex, 'hex'), 'MULE_INTERNAL') $$;
SELECT label, ruraziz_like(subject, pattern) AS matched
FROM (VALUES ('abc LIKE a%',           'abc',            'a%'),
             ('abc LIKE a_',           'abc',            'a_'),
             ('a+81E9+b LIKE a__b',    b('6181e962'),    'a__b'),
             ('a+81E9+b LIKE a_b',     b('6181e962'),    'a_b'),
             ('a+81E9+b LIKE a+81E9%', b('6181e962'),    b('6181e925')),
             ('a+81E9  LIKE a%+81E9',  b('6181e92020'),  b('612581e9')))
     AS cases(label, subject, pattern);
SELECT ruraziz_like('a#_b', 'a##_b', '#') AS escape_answers, 'Robert' =* 'Rupert' AS sounds_like;
