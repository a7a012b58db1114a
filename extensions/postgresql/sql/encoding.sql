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
