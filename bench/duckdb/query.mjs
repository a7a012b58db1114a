// Filters through DuckDB, on one thread as the tool's one job, over a CSV
// file read with its types detected. Prints DuckDB's version on stderr.
//   node query.mjs CSV WHERE OUTPUT      the rows that satisfy WHERE, written to
//                                        OUTPUT as CSV with its header
//   node query.mjs CSV --each CONDITIONS for each line of the file CONDITIONS, a
//                                        line "condition N" (from 1), then the ids
//                                        of the rows it keeps, in order
import { DuckDBInstance } from '@duckdb/node-api';
import { readFileSync } from 'node:fs';

const [, , input, where, output] = process.argv;
const literal = (text) => `'${text.replaceAll("'", "''")}'`;
const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const rows = `read_csv(${literal(input)}, header = true)`;
if (where === '--each') {
    await connection.run(`CREATE TABLE rows AS SELECT * FROM ${rows}`);
    const conditions = readFileSync(output, 'utf8').split('\n').filter((line) => line !== '');
    const lines = [];
    for (const [n, condition] of conditions.entries()) {
        lines.push(`condition ${n + 1}`);
        const kept = await connection.runAndReadAll(`SELECT id FROM rows WHERE ${condition} ORDER BY id`);
        for (const [id] of kept.getRows()) lines.push(String(id));
    }
    process.stdout.write(lines.join('\n') + '\n');
} else {
    await connection.run(`COPY (SELECT * FROM ${rows} WHERE ${where}) TO ${literal(output)} (HEADER, DELIMITER ',')`);
}
const version = await connection.runAndReadAll('SELECT version()');
console.error(version.getRows()[0][0]);
