-- complain if the script is sourced in psql rather than by CREATE EXTENSION
\echo Use "CREATE EXTENSION ruraziz" to load this file. \quit

CREATE FUNCTION ruraziz_like(subject text, pattern text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'ruraziz_like'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE FUNCTION ruraziz_like(subject text, pattern text, escape text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'ruraziz_like_escape'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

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
