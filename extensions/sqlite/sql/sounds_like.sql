.echo on
.nullvalue (null)
.headers on
WITH t(a, b) AS (VALUES ('Robert', 'Rupert'), ('Lee', 'Li'), ('  Smith', 'Smyth'), ('smith', 'SMITH'),
               ('Robertson', 'Robert'), ('Lee', 'Lloyd'), ('Ashcraft', 'Ascraft'),
               ('Ashcraft', 'Ashcroft'), ('Pfister', 'Pfeister'), ('Tymczak', 'Tymczack'),
               ('Gauss', 'Ghosh'), ('Van Dyke', 'Vandyke'), ('O''Brien', 'OBrien'),
               ('B-B', 'BB'), ('Lee     ', 'Lee'), ('7Up', '7Ab'), ('', ''), ('   ', ''),
               ('Lee', ''), (char(9) || 'Lee', 'Lee'), ('Müller', 'Muller'))
SELECT quote(a) AS a, quote(b) AS b, sounds_like(a, b) AS module FROM t;

CREATE TABLE people (last TEXT, first TEXT);
INSERT INTO people VALUES ('Smith', 'Ann'), ('Smyth', 'Bob'), ('Schmidt', 'Cy'),
                          ('Smithe', 'Di'), ('Jones', 'Ed'), (NULL, 'Flo');
SELECT first, last FROM people WHERE sounds_like(last, 'Smith') ORDER BY first;
SELECT sounds_like(NULL, 'a') AS null_left, sounds_like('a', NULL) AS null_right;
-- Numbers take part as their text.
SELECT sounds_like(7, '7') AS number;
SELECT sounds_like('a');
