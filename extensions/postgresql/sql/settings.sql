CREATE EXTENSION ruraziz;
-- By default, the module installed with the extension's library: here the
-- one in the test server's own directory.
SELECT starts_with(current_setting('ruraziz.module_path'),
                   regexp_replace(current_setting('data_directory'), '/data$', '/'))
       AND current_setting('ruraziz.module_path') LIKE '%/ruraziz/ruraziz.so' AS installed_module;

-- Anyone may call the functions; only a superuser may choose the file the
-- server loads and runs for them.
CREATE ROLE visitor;
SET ROLE visitor;
SELECT ruraziz_like('abc', 'a%') AS visitor_call;
SET ruraziz.module_path = '/tmp/another.so';
RESET ROLE;

-- A module that cannot be loaded is an error, not a crash; going back to
-- the configured one works again in the same session. (The runtime's
-- reason, in the detail, is not shown.)
\set VERBOSITY terse
SET ruraziz.module_path = '/nonexistent/ruraziz.so';
SELECT ruraziz_like('abc', 'a%');
SELECT 'Robert' =* 'Rupert';
\set VERBOSITY default
RESET ruraziz.module_path;
SELECT ruraziz_like('abc', 'a%') AS after_reset, 'Robert' =* 'Rupert' AS sounds_alike;
-- A module file the loader's search finds (here a cut copy and a folder on
-- the server's library path) is checked as one named by its path, and so is
-- an empty name: an error with the reason, and the session goes on.
SELECT format('head -c 4096 %s > %s/rzh-cut.so && mkdir -p %s/rzh-folder.so',
              current_setting('ruraziz.module_path'), folder, folder) AS place_bad_files
  FROM regexp_replace(current_setting('data_directory'), '/data$', '/runtime') AS folder \gset
COPY (SELECT) TO PROGRAM :'place_bad_files';
CREATE FUNCTION load_failure(path text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE detail text;
BEGIN
    PERFORM set_config('ruraziz.module_path', path, false);
    PERFORM ruraziz_like('abc', 'a%');
    RETURN 'loaded';
EXCEPTION WHEN undefined_file THEN
    GET STACKED DIAGNOSTICS detail = PG_EXCEPTION_DETAIL;
    RETURN regexp_replace(regexp_replace(detail, '/[^ :]*/', '<folder>/', 'g'), '[0-9]+', 'N', 'g');
END $$;
SELECT name, load_failure(name) FROM (VALUES ('rzh-cut.so'), ('rzh-folder.so'), ('')) AS bad(name);
SELECT ruraziz_like('abc', 'a%') AS after_bad_files;
-- A call site already answering rows of a query asks for the module again
-- once the setting changes under it (here on its third row).
CREATE TABLE towns (i int, city text);
INSERT INTO towns VALUES (1, 'Avon'), (2, 'Ayr'), (3, 'Alloa');
\set VERBOSITY terse
SELECT i, (i < 3 OR set_config('ruraziz.module_path', '/nonexistent/ruraziz.so', false) <> '')
          AND ruraziz_like(city, 'A%') AS matched
  FROM towns;
\set VERBOSITY default
SELECT i, ruraziz_like(city, 'A%') AS matched FROM towns ORDER BY i;
DROP TABLE towns;

-- The prefix is the extension's.
SET ruraziz.no_such_setting = 1;

-- With no module where the setting's default says, the error names every
-- place the extension looked (a fresh session, so that the module is not
-- loaded yet). The paths are this test's own, shown as <...>.
SELECT current_setting('ruraziz.module_path') AS module \gset
SELECT format('mv %s %s.away', :'module', :'module') AS hide,
       format('mv %s.away %s', :'module', :'module') AS restore \gset
COPY (SELECT) TO PROGRAM :'hide';
\c
\set VERBOSITY default
-- (The packages' place is named only where it is not the install prefix's.)
CREATE FUNCTION masked(detail text, module text) RETURNS text LANGUAGE sql AS $$
    SELECT regexp_replace(regexp_replace(regexp_replace(replace(detail, module, '<beside the library>'),
                                                        '"/[^"]*" \(where', '"<configured>" (where', 'g'),
                                         ': [^;]*(;|\.$)', ': <reason>\1', 'g'),
                          '; "<configured>" \(where this build''s packages put it\): <reason>', '') $$;
DO $$
DECLARE message text; detail text; hint text;
BEGIN
    PERFORM ruraziz_like('abc', 'a%');
EXCEPTION WHEN undefined_file THEN
    GET STACKED DIAGNOSTICS message = MESSAGE_TEXT, detail = PG_EXCEPTION_DETAIL, hint = PG_EXCEPTION_HINT;
    RAISE NOTICE E'%\n%\n%', message, masked(detail, current_setting('ruraziz.module_path')), hint;
END $$;
COPY (SELECT) TO PROGRAM :'restore';
SELECT ruraziz_like('abc', 'a%') AS module_back;

-- The setting exists in the session that creates the extension, before any
-- of its functions has run.
CREATE DATABASE show_test;
\c show_test
CREATE EXTENSION ruraziz;
SELECT current_setting('ruraziz.module_path') = :'module' AS shown_at_once;
