.echo on
.nullvalue (null)
.headers on
-- ruraziz_like is deterministic: indexes, CHECK constraints and generated
-- columns may use it, and stay consistent as rows come and go.
CREATE TABLE people (id INTEGER PRIMARY KEY, city TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO people (city)
  SELECT CASE i % 5 WHEN 0 THEN 'San Jose' WHEN 1 THEN 'san jose' WHEN 2 THEN 'San Diego  '
                    WHEN 3 THEN 'Santa Fe' ELSE 'Boston' END FROM n;
CREATE INDEX by_prefix ON people (ruraziz_like(city, 'San %'));
CREATE INDEX san_only ON people (city) WHERE ruraziz_like(city, 'San%');
EXPLAIN QUERY PLAN SELECT count(*) FROM people WHERE ruraziz_like(city, 'San %') = 1;
EXPLAIN QUERY PLAN SELECT count(*) FROM people WHERE ruraziz_like(city, 'San%') AND city > 'S';
SELECT count(*) FROM people WHERE ruraziz_like(city, 'San %') = 1;
SELECT count(*) FROM people NOT INDEXED WHERE ruraziz_like(city, 'San %') = 1;
SELECT count(*) FROM people WHERE ruraziz_like(city, 'San%') AND city > 'S';
SELECT count(*) FROM people NOT INDEXED WHERE ruraziz_like(city, 'San%') AND city > 'S';
UPDATE people SET city = 'San Mateo' WHERE id % 7 = 0;
DELETE FROM people WHERE id % 11 = 0;
INSERT INTO people (city) VALUES ('San Jose'), ('SAN JOSE'), ('Sa');
SELECT count(*) FROM people WHERE ruraziz_like(city, 'San %') = 1;
SELECT count(*) FROM people NOT INDEXED WHERE ruraziz_like(city, 'San %') = 1;
PRAGMA integrity_check;

-- A CHECK constraint and a stored generated column.
CREATE TABLE codes (code TEXT CHECK (ruraziz_like(code, 'A__-%')),
                    wide AS (ruraziz_like(code, '%😀')) STORED);
INSERT INTO codes (code) VALUES ('AB1-x'), ('AB1-😀');
INSERT INTO codes (code) VALUES ('ab1-x');
SELECT code, wide FROM codes;
PRAGMA integrity_check;
