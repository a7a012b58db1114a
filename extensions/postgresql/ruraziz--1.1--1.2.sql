-- complain if the script is sourced in psql rather than by ALTER EXTENSION
\echo Use "ALTER EXTENSION ruraziz UPDATE TO '1.2'" to load this file. \quit

-- Lets the planner use a trigram index on the subject for ruraziz_ilike,
-- and estimate its rows as the server's ILIKE.
CREATE FUNCTION ruraziz_ilike_support(internal)
RETURNS internal
AS 'MODULE_PATHNAME', 'ruraziz_ilike_support'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- The module's LIKE on the case-folded subject, pattern and escape, as
-- ruraziz-host's ILIKE.
CREATE FUNCTION ruraziz_ilike(subject text, pattern text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'ruraziz_ilike'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE
SUPPORT ruraziz_ilike_support;

CREATE FUNCTION ruraziz_ilike(subject text, pattern text, escape text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'ruraziz_ilike_escape'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE
SUPPORT ruraziz_ilike_support;
