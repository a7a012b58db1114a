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

-- The prefix is the extension's.
SET ruraziz.no_such_setting = 1;
