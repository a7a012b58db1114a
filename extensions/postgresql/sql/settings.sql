CREATE EXTENSION ruraziz;
-- The test server names the module it built in its configuration.
SELECT current_setting('ruraziz.module_path') LIKE '%/module/ruraziz.so' AS configured;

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

-- The prefix is the extension's.
SET ruraziz.no_such_setting = 1;
