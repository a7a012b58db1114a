// N SQLite connections in N threads, each with the extension loaded and a
// table of its own, each running the same count query over and over: rows
// per second summed over the threads, beside one thread's, for the
// extension's LIKE and for SQLite's own (which shows what the machine and
// SQLite itself allow). Prints a Markdown table; medians of the rounds,
// the two LIKEs' rounds interleaved. Rows per second of the threads' own
// processor time are beside: on a machine busy with other work, threads
// wait for a processor, which lowers the first figure but not the second;
// contention between the connections (a shared lock or cache line) lowers
// both.
// usage: sqlite_threads [ROWS] [QUERIES_PER_THREAD] [ROUNDS]
#include "bench/median.h"

#include <sqlite3.h>

#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

void fail(sqlite3 *db, const char *what) {
    std::fprintf(stderr, "sqlite_threads: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
    std::exit(1);
}

// A connection of the calling thread's own, the extension loaded, with a
// table of rows cities like bench/make_people's.
sqlite3 *open_connection(long rows) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) fail(db, "open");
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *error = nullptr;
    if (sqlite3_load_extension(db, RURAZIZ_SQLITE_EXTENSION, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite_threads: load: %s\n", error ? error : "failed");
        std::exit(1);
    }
    const std::string fill =
        "CREATE TABLE people (city TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(rows) +
        ") INSERT INTO people SELECT CASE abs(random()) % 10 WHEN 0 THEN 'San Jose' "
        "WHEN 1 THEN 'San Diego' WHEN 2 THEN 'Santa Fe' WHEN 3 THEN 'Los Angeles' "
        "WHEN 4 THEN 'Portland' WHEN 5 THEN 'Boston' WHEN 6 THEN 'Denver' WHEN 7 THEN 'Austin' "
        "WHEN 8 THEN 'Chicago' ELSE 'Seattle' END FROM n;";
    if (sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "fill");
    return db;
}

long count_once(sqlite3 *db, sqlite3_stmt *statement) {
    if (sqlite3_step(statement) != SQLITE_ROW) fail(db, "step");
    const long n = sqlite3_column_int64(statement, 0);
    sqlite3_reset(statement);
    return n;
}

double thread_seconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct round_result {
    double rows_per_second;         // of the wall clock, all threads together
    double rows_per_cpu_second;     // of the threads' own processor time
};

// One round: threads connections, each preparing sql and running it
// queries times once all are ready.
round_result run_round(int threads, long rows, int queries, const char *sql) {
    std::vector<sqlite3 *> connections(threads);
    std::vector<long> matches(threads);
    std::vector<double> cpu(threads);
    std::barrier ready(threads + 1), done(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&, t] {
            sqlite3 *db = connections[t] = open_connection(rows);
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) fail(db, sql);
            matches[t] = count_once(db, statement);      // the site compiled, the table warm
            ready.arrive_and_wait();
            const double started = thread_seconds();
            for (int q = 0; q < queries; q++)
                if (count_once(db, statement) != matches[t]) fail(db, "answers differ");
            cpu[t] = thread_seconds() - started;
            done.arrive_and_wait();
            sqlite3_finalize(statement);
        });
    ready.arrive_and_wait();
    const auto start = std::chrono::steady_clock::now();
    done.arrive_and_wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::thread &w : workers) w.join();
    for (sqlite3 *db : connections) sqlite3_close(db);
    const double all_rows = static_cast<double>(rows) * queries * threads;
    double cpu_seconds = 0;
    for (double c : cpu) cpu_seconds += c;
    return {all_rows / seconds, all_rows / cpu_seconds};
}

}  // namespace

int main(int argc, char **argv) {
    const long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const int queries = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const struct {
        const char *name, *sql;
    } likes[] = {
        {"ruraziz_like(city, 'San%')", "SELECT count(*) FROM people WHERE ruraziz_like(city, 'San%')"},
        {"city LIKE 'San%' (SQLite's)", "SELECT count(*) FROM people WHERE city LIKE 'San%'"},
    };
    constexpr int kinds = sizeof likes / sizeof likes[0];
    const int thread_counts[] = {1, 2, 4, 8};
    // medians[kind][i]: the rounds of the two LIKEs interleaved, so that a
    // change in the machine's load falls on both.
    double medians[kinds][4], cpu_medians[kinds][4];
    for (int i = 0; i < 4; i++) {
        std::vector<double> rates[kinds], cpu_rates[kinds];
        for (int r = 0; r < rounds; r++)
            for (int k = 0; k < kinds; k++) {
                const round_result result = run_round(thread_counts[i], rows, queries, likes[k].sql);
                rates[k].push_back(result.rows_per_second);
                cpu_rates[k].push_back(result.rows_per_cpu_second);
            }
        for (int k = 0; k < kinds; k++) {
            medians[k][i] = median(rates[k]);
            cpu_medians[k][i] = median(cpu_rates[k]);
        }
    }
    std::printf("| LIKE | threads | rows per second | over one thread | over threads x one thread |"
                " rows per processor second, over one thread's |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (int k = 0; k < kinds; k++)
        for (int i = 0; i < 4; i++)
            std::printf("| %s | %d | %.1f M | %.2f | %.2f | %.2f |\n", likes[k].name, thread_counts[i],
                        medians[k][i] / 1e6, medians[k][i] / medians[k][0],
                        medians[k][i] / (medians[k][0] * thread_counts[i]),
                        cpu_medians[k][i] / cpu_medians[k][0]);
    return 0;
}
