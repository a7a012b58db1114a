CREATE EXTENSION ruraziz;
\pset null '(null)'

SELECT a, b, ruraziz_sounds_like(a, b) AS function, a =* b AS operator
  FROM (VALUES ('Robert', 'Rupert'), ('Lee', 'Li'), ('  Smith', 'Smyth'), ('smith', 'SMITH'),
               ('Robertson', 'Robert'), ('Lee', 'Lloyd'), ('Ashcraft', 'Ascraft'),
               ('Ashcraft', 'Ashcroft'), ('Pfister', 'Pfeister'), ('Tymczak', 'Tymczack'),
               ('Gauss', 'Ghosh'), ('Van Dyke', 'Vandyke'), ('O''Brien', 'OBrien'),
               ('B-B', 'BB'), ('Lee     ', 'Lee'), ('7Up', '7Ab'), ('', ''), ('   ', ''),
               ('Lee', ''), (E'\tLee', 'Lee'), ('Müller', 'Muller'))
       AS t(a, b);

-- The operator in a WHERE clause, as a user writes it.
CREATE TABLE people (last text, first text);
INSERT INTO people VALUES ('Smith', 'Ann'), ('Smyth', 'Bob'), ('Schmidt', 'Cy'),
                          ('Smithe', 'Di'), ('Jones', 'Ed'), (NULL, 'Flo');
SELECT first, last FROM people WHERE last =* 'Smith' ORDER BY first;
SELECT first FROM people WHERE 'Jonas' =* last;

SELECT ruraziz_sounds_like(NULL, 'a') AS null_left, NULL =* 'a'::text AS null_operator;

-- Declared so that the planner may fold, skip and parallelise them: immutable, strict, parallel safe.
SELECT p.proname, pg_get_function_arguments(p.oid), p.provolatile, p.proisstrict, p.proparallel
  FROM pg_proc p JOIN pg_depend d ON d.objid = p.oid
       JOIN pg_extension x ON x.oid = d.refobjid AND x.extname = 'ruraziz'
 ORDER BY 1, 2;
