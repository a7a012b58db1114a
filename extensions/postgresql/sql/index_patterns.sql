CREATE EXTENSION ruraziz;
-- An index whose operator family has the server's own LIKE (~~), as the
-- trigram operator classes have, gets the condition "s ~~ P'" for a
-- constant pattern, where P' accepts every subject the call accepts: each
-- '_' (one 16-bit unit) and each character other bytes may reach the module
-- as becomes '%', the escape becomes the server's '\', and P' ends in '%'
-- (the subject's trailing blanks are ignored). The call rechecks each row.
-- The extension does not need pg_trgm; these tests use its indexes.
CREATE EXTENSION pg_trgm;
\getenv source_dir PG_ABS_SRCDIR
\set patterns 1000
\set compare_indexes :source_dir '/sql/compare_indexes.psql'

-- Random subjects and patterns in each encoding: the rows through a GIN and
-- a GiST trigram index and a btree index equal those of a sequential scan.
-- UTF8: characters of two, three and four bytes (two units) and U+FFFD,
-- and three that fold to ASCII letters: 'ß', KELVIN SIGN and long 's'.
\set extras 'c3a9,e282ac,f09f9880,efbfbd,c39f,e284aa,c5bf'
\set extra_escape 'c3a9'
\i :compare_indexes
SELECT * FROM index_comparison;

CREATE TABLE t (id int, s text);
INSERT INTO t SELECT i, md5(i::text) FROM generate_series(1, 5000) i;
INSERT INTO t VALUES (-1, 'abcdef  '), (-2, 'a%b\cd'), (-3, 'xy😀zw'), (-4, 'xy😀😀zw');
CREATE INDEX t_trigrams ON t USING gin (s gin_trgm_ops);
ANALYZE t;
SET enable_seqscan = off;
EXPLAIN (COSTS OFF) SELECT id FROM t WHERE ruraziz_like(s, 'abc_ef');
RESET enable_seqscan;
-- No condition for a misused escape (an error at every row), a pattern of
-- wildcards only, or one that is not constant.
SELECT condition, index_condition('t', condition)
FROM (VALUES ($$ruraziz_like(s, '%abc%')$$),
             ($$ruraziz_like(s, 'a#%b\cd', '#')$$),
             ($$ruraziz_like(s, 'a\%b_', '\')$$),
             ($$ruraziz_like(s, 'xy__zw�')$$),
             ($$ruraziz_like(s, 'xyé%z%', 'é')$$),
             ($$ruraziz_like(s, '%abc#d%', '#')$$),
             ($$ruraziz_like(s, '%_%')$$),
             ($$ruraziz_like(s, s || 'abc%')$$)) AS cases(condition);
SET enable_seqscan = off;
SELECT id FROM t WHERE ruraziz_like(s, 'abc_ef') OR ruraziz_like(s, 'a#%b\cd', '#')
                    OR ruraziz_like(s, 'xy__zw') ORDER BY id;
SELECT count(*) FROM t WHERE ruraziz_like(s, '%abc#d%', '#');
RESET enable_seqscan;
-- ruraziz_ilike: "s ~~* P'" (the server's ILIKE in the C collation), P'
-- made from the folded pattern under the folded escape; it keeps only the
-- ASCII characters that nothing else folds to, so 'ß' (folded "ss") and
-- every 'a', 's' and 't' are '%' there. None for a pattern with no such
-- character, or an escape that folds to two.
SELECT condition, index_condition('t', condition)
FROM (VALUES ($$ruraziz_ilike(s, '%BCD%')$$),
             ($$ruraziz_ilike(s, 'Straße 12%')$$),
             ($$ruraziz_ilike(s, 'AB#%CD_E', '#')$$),
             ($$ruraziz_ilike(s, '%Kast%')$$),
             ($$ruraziz_ilike(s, 'bcd', 'ß')$$)) AS cases(condition);
SET enable_seqscan = off;
SELECT count(*) FROM t WHERE ruraziz_ilike(s, '%BCD%');
RESET enable_seqscan;
SELECT count(*) FROM t WHERE ruraziz_ilike(s, '%BCD%');
-- A column of a nondeterministic collation, which the server's LIKE
-- refuses: the condition is evaluated in the C collation.
CREATE COLLATION case_blind (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
CREATE TABLE named (id int, s text COLLATE case_blind);
INSERT INTO named SELECT i, md5(i::text) FROM generate_series(1, 2000) i;
INSERT INTO named VALUES (-1, 'Annabel'), (-2, 'annabel');
CREATE INDEX ON named USING gist (s gist_trgm_ops);
ANALYZE named;
SELECT index_condition('named', $$ruraziz_like(s, 'Anna%')$$),
       index_condition('named', $$ruraziz_ilike(s, 'BEL%')$$);
SET enable_seqscan = off;
SELECT s FROM named WHERE ruraziz_like(s, 'Anna%');
SELECT s FROM named WHERE ruraziz_ilike(s, 'ANNABEL') ORDER BY s;
RESET enable_seqscan;

-- LATIN1: every byte converts, each to a character of its own (é, Ã, ÿ,
-- U+0080, a no-break space, and 'ß', which folds to "ss"): such a character stands for its byte in P'
-- and in a btree range, whose end is the next byte ('ÿ' has none), and
-- may be the escape (misused in the last case: no range).
CREATE DATABASE index_patterns_latin1 ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c index_patterns_latin1
\encoding UTF8
CREATE EXTENSION ruraziz;
CREATE EXTENSION pg_trgm;
\set extras 'e9,c3,ff,80,a0,df'
\set extra_escape 'e9'
\i :compare_indexes
SELECT * FROM index_comparison;
SELECT tab, condition, index_condition(tab, condition)
FROM (VALUES ('by_btree', $$ruraziz_like(s, 'aé%')$$),
             ('by_btree', $$ruraziz_like(s, 'aÿ%')$$),
             ('by_btree', $$ruraziz_like(s, 'aé%bé_c%', 'é')$$),
             ('by_btree', $$ruraziz_like(s, 'aébc%', 'é')$$),
             ('by_gin', $$ruraziz_like(s, '%Ãé_a')$$)) AS cases(tab, condition);

-- SQL_ASCII: UTF-8 sequences (é, 😀, U+FFFD), and bytes that are not UTF-8
-- (E9; C3 and A9 alone, which side by side are é). Every byte that is not
-- UTF-8 reaches the module as U+FFFD: it and U+FFFD are '%' in P'.
CREATE DATABASE index_patterns_sql_ascii ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c index_patterns_sql_ascii
CREATE EXTENSION ruraziz;
CREATE EXTENSION pg_trgm;
\set extras 'c3a9,e9,efbfbd,f09f9880,c3,a9'
\set extra_escape 'c3a9'
\i :compare_indexes
SELECT * FROM index_comparison;
SELECT encode(convert_to(p, 'SQL_ASCII'), 'escape') AS pattern,
       encode(convert_to(index_condition('by_gin', format('ruraziz_like(s, %L)', p)), 'SQL_ASCII'), 'escape')
       AS condition
FROM (VALUES (from_hex('61e962')), (from_hex('61efbfbd62')), (from_hex('61c3a962'))) AS ps(p);

-- WIN1252: 0x81 and 0x8D have no character (one unit each, as U+FFFD);
-- 0x80 is the euro sign. A byte with no character is '%' in P' and ends a
-- btree range; the range's end skips such bytes (after '€' comes 0x82).
CREATE DATABASE index_patterns_win1252 ENCODING 'WIN1252' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c index_patterns_win1252
\encoding UTF8
CREATE EXTENSION ruraziz;
CREATE EXTENSION pg_trgm;
\set extras 'e9,80,81,8d,9f'
\set extra_escape 'e9'
\i :compare_indexes
SELECT * FROM index_comparison;
SELECT tab, encode(convert_to(condition, 'WIN1252'), 'escape') AS condition,
       encode(convert_to(index_condition(tab, condition), 'WIN1252'), 'escape') AS index_condition
FROM (VALUES ('by_btree', $$ruraziz_like(s, 'a€%')$$),
             ('by_btree', format('ruraziz_like(s, %L)', 'ab' || from_hex('81') || 'c%')),
             ('by_gin', format('ruraziz_like(s, %L)', 'abc' || from_hex('81') || 'def'))) AS cases(tab, condition);

-- EUC_JP: 0xB0A1 and 0xA4A2 convert, 0xA2AF and 0xA2B0 do not (two units
-- each, both U+FFFD U+FFFD); a character outside ASCII is '%' in P' and
-- ends a btree range.
CREATE DATABASE index_patterns_euc_jp ENCODING 'EUC_JP' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c index_patterns_euc_jp
\encoding UTF8
CREATE EXTENSION ruraziz;
CREATE EXTENSION pg_trgm;
\set extras 'b0a1,a2af,a2b0,a4a2,8ea1'
\set extra_escape 'b0a1'
\i :compare_indexes
SELECT * FROM index_comparison;
SELECT tab, condition, index_condition(tab, condition)
FROM (VALUES ('by_btree', $$ruraziz_like(s, 'ab亜c%')$$),
             ('by_gin', $$ruraziz_like(s, 'abc亜def')$$),
             ('by_gin', $$ruraziz_like(s, 'abc#%d', '亜')$$)) AS cases(tab, condition);

-- MULE_INTERNAL has no conversion to UTF-8: each byte outside ASCII is one
-- unit (0x81E9, LATIN1's é there, is two), '%' in P', and ends a btree
-- range. Fewer patterns: its texts are like EUC_JP's to the conditions.
CREATE DATABASE index_patterns_mule ENCODING 'MULE_INTERNAL' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C';
\c index_patterns_mule
CREATE EXTENSION ruraziz;
CREATE EXTENSION pg_trgm;
\set extras '81e9,92b0a1,81c9'
\set extra_escape '81e9'
\set patterns 300
\i :compare_indexes
SELECT * FROM index_comparison;
SELECT tab, encode(convert_to(condition, 'MULE_INTERNAL'), 'escape') AS condition,
       encode(convert_to(index_condition(tab, condition), 'MULE_INTERNAL'), 'escape') AS index_condition
FROM (VALUES ('by_btree', format('ruraziz_like(s, %L)', 'ab' || from_hex('81e9') || 'c%')),
             ('by_gin', format('ruraziz_like(s, %L)', 'abc' || from_hex('81e9') || 'def'))) AS cases(tab, condition);
