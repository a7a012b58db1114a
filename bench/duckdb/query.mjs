// One filter through DuckDB, on one thread as the tool's one job: the rows
// of a CSV file (types detected) that satisfy a WHERE condition, written
// to a CSV file with its header. Prints DuckDB's version on stderr.
// usage: node query.mjs CSV WHERE OUTPUT
import { DuckDBInstance } from '@duckdb/node-api';

const [, , input, where, output] = process.argv;
const literal = (text) => `'${text.replaceAll("'", "''")}'`;
const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
await connection.run(`COPY (SELECT * FROM read_csv(${literal(input)}, header = true) WHERE ${where})
                      TO ${literal(output)} (HEADER, DELIMITER ',')`);
const version = await connection.runAndReadAll('SELECT version()');
console.error(version.getRows()[0][0]);
