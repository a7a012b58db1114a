-- complain if the script is sourced in psql rather than by CREATE EXTENSION
\echo Use "CREATE EXTENSION ruraziz" to load this file. \quit

-- Lets the planner use a btree index on the subject (text_pattern_ops, or
-- the C collation) for a constant pattern's fixed prefix.
CREATE FUNCTION ruraziz_like_support(internal)
RETURNS internal
AS 'MODULE_PATHNAME', 'ruraziz_like_support'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE FUNCTION ruraziz_like(subject text, pattern text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'ruraziz_like'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE
SUPPORT ruraziz_like_support;

CREATE FUNCTION ruraziz_like(subject text, pattern text, escape text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'ruraziz_like_escape'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE
SUPPORT ruraziz_like_support;

CREATE FUNCTION ruraziz_sounds_like(a text, b text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'ruraziz_sounds_like'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE OPERATOR =* (
    LEFTARG = text,
    RIGHTARG = text,
    FUNCTION = ruraziz_sounds_like,
    COMMUTATOR = =*
);
