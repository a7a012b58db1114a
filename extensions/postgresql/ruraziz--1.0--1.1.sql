-- complain if the script is sourced in psql rather than by ALTER EXTENSION
\echo Use "ALTER EXTENSION ruraziz UPDATE TO '1.1'" to load this file. \quit

-- Lets the planner use a btree index on the subject (text_pattern_ops, or
-- the C collation) for a constant pattern's fixed prefix.
CREATE FUNCTION ruraziz_like_support(internal)
RETURNS internal
AS 'MODULE_PATHNAME', 'ruraziz_like_support'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

ALTER FUNCTION ruraziz_like(text, text) SUPPORT ruraziz_like_support;
ALTER FUNCTION ruraziz_like(text, text, text) SUPPORT ruraziz_like_support;
