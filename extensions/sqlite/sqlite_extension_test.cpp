// The SQLite extension through SQLite's C API: loaded with
// sqlite3_load_extension, used from several threads on connections of their
// own, and watched allocation by allocation (its pool takes its blocks from
// SQLite's allocator, which this test replaces with a counting one).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> allocations{0};
std::atomic<int> refuse_above{0};       // bytes; 0 refuses nothing
sqlite3_mem_methods system_memory;

void *counting_malloc(int size) {
    if (refuse_above && size > refuse_above) return nullptr;
    allocations++;
    return system_memory.xMalloc(size);
}

void *counting_realloc(void *block, int size) {
    if (refuse_above && size > refuse_above) return nullptr;
    allocations++;
    return system_memory.xRealloc(block, size);
}

// Before any connection exists, as sqlite3_config requires.
const bool memory_counted = [] {
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &system_memory);
    sqlite3_mem_methods counting = system_memory;
    counting.xMalloc = counting_malloc;
    counting.xRealloc = counting_realloc;
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &counting) == SQLITE_OK;
}();

class connection {
public:
    explicit connection(const char *entry = nullptr) {
        sqlite3_open(":memory:", &db_);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char *error = nullptr;
        if (sqlite3_load_extension(db_, RURAZIZ_SQLITE_EXTENSION, entry, &error) != SQLITE_OK)
            load_error_ = error ? error : "failed";
        sqlite3_free(error);
    }
    ~connection() { sqlite3_close(db_); }
    connection(const connection &) = delete;
    connection &operator=(const connection &) = delete;

    sqlite3 *db() const { return db_; }
    const std::string &load_error() const { return load_error_; }

    // Every row as its columns joined by '|', NULL as "(null)"; an error
    // as "error: " and SQLite's message.
    std::vector<std::string> rows(const std::string &sql) const {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return {"error: " + std::string(sqlite3_errmsg(db_))};
        std::vector<std::string> out;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) out.push_back(row_text(statement));
        if (rc != SQLITE_DONE) out.push_back("error: " + std::string(sqlite3_errmsg(db_)));
        sqlite3_finalize(statement);
        return out;
    }
    std::string one(const std::string &sql) const {
        const std::vector<std::string> r = rows(sql);
        return r.size() == 1 ? r[0] : "(" + std::to_string(r.size()) + " rows)";
    }

private:
    static std::string row_text(sqlite3_stmt *statement) {
        std::string text;
        for (int i = 0; i < sqlite3_column_count(statement); i++) {
            if (i) text += '|';
            const unsigned char *value = sqlite3_column_text(statement, i);
            text += value ? reinterpret_cast<const char *>(value) : "(null)";
        }
        return text;
    }
    sqlite3 *db_ = nullptr;
    std::string load_error_;
};

// The default and named entries add functions and leave SQLite's LIKE as it
// is; the like entry also puts the module's in its place.
TEST(SqliteExtension, EachEntryDefinesWhatItSays) {
    ASSERT_TRUE(memory_counted);
    const struct {
        const char *entry;
        const char *like_answers;
    } entries[] = {
        {nullptr, "0|1"},
        {"sqlite3_rurazizsqlite_init", "0|1"},
        {"sqlite3_rurazizlike_init", "1|0"},
    };
    for (const auto &e : entries) {
        connection c(e.entry);
        ASSERT_EQ(c.load_error(), "") << (e.entry ? e.entry : "default entry");
        EXPECT_EQ(c.one("SELECT ruraziz_like('abc  ', 'a%c'), ruraziz_like('ABC', 'abc'), "
                        "ruraziz_like('a_c', 'a#_c', '#'), sounds_like('Lee', 'Li')"),
                  "1|0|1|1");
        EXPECT_EQ(c.one("SELECT 'abc  ' LIKE 'a%c', 'ABC' LIKE 'abc'"), e.like_answers)
            << (e.entry ? e.entry : "default entry");
    }
}

// Subjects and patterns for the workload: every LIKE form, errors among them.
const char *const workload_patterns[][2] = {
    {"a%b_", nullptr}, {"%ab", nullptr}, {"_%_", nullptr}, {"", nullptr}, {"%", nullptr},
    {"%é_", nullptr}, {"a#%%", "#"}, {"%#_%", "#"}, {"ab#", "#"}, {"a%", "##"}, {"%b", ""},
};

std::string subject_text(int i) {
    static const char *const pieces[] = {"a", "b", "ab", "é", "%", "_", " ", "x", "aXb"};
    std::string s;
    for (int k = 0; k < 1 + i % 7; k++) s += pieces[(i * 7 + k * 3) % 9];
    return s;
}

// One thread's answers: for each pattern, every subject's LIKE answer (or
// the error), then each subject's sounds-like answer against 'Robert'.
std::vector<std::string> workload(const connection &c) {
    c.rows("CREATE TABLE subjects (id INTEGER PRIMARY KEY, x TEXT)");
    for (int i = 0; i < 300; i++)
        c.rows("INSERT INTO subjects (x) VALUES ('" + subject_text(i) + "')");
    c.rows("INSERT INTO subjects (x) VALUES ('Rupert'), (NULL)");
    std::vector<std::string> answers;
    for (const auto &p : workload_patterns) {
        const std::string escape = p[1] ? ", '" + std::string(p[1]) + "'" : "";
        const std::vector<std::string> r = c.rows("SELECT ruraziz_like(x, '" + std::string(p[0])
                                                  + "'" + escape + ") FROM subjects ORDER BY id");
        answers.insert(answers.end(), r.begin(), r.end());
    }
    const std::vector<std::string> s = c.rows("SELECT sounds_like(x, 'Robert') FROM subjects ORDER BY id");
    answers.insert(answers.end(), s.begin(), s.end());
    return answers;
}

TEST(SqliteExtension, ThreadsOnTheirOwnConnectionsAnswerAsOneThreadDoes) {
    std::vector<std::string> alone;
    {
        connection c;
        ASSERT_EQ(c.load_error(), "");
        alone = workload(c);
    }
    // The workload must exercise what it claims to: matches, non-matches, errors.
    auto count = [&](const std::string &value) {
        return std::count(alone.begin(), alone.end(), value);
    };
    EXPECT_GT(count("1"), 100);
    EXPECT_GT(count("0"), 100);
    EXPECT_EQ(count("error: LIKE: the ESCAPE text must be exactly one character"), 2);
    EXPECT_EQ(count("error: LIKE: the escape character must be followed by itself, '%' or '_'"), 1);

    constexpr int thread_count = 8;
    std::vector<std::vector<std::string>> answers(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; t++)
        threads.emplace_back([&answers, t] {
            connection c;
            for (int round = 0; round < 5; round++) {
                answers[t] = workload(c);
                c.rows("DROP TABLE subjects");
            }
        });
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < thread_count; t++) EXPECT_EQ(answers[t], alone) << "thread " << t;
}

// Steps a statement row by row; the allocations of each row after the first.
std::vector<int64_t> allocations_per_row(sqlite3 *db, const char *sql) {
    sqlite3_stmt *statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    std::vector<int64_t> per_row;
    if (sqlite3_step(statement) != SQLITE_ROW) return {-1};
    for (;;) {
        const int64_t before = allocations;
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW) break;
        per_row.push_back(allocations - before);
    }
    sqlite3_finalize(statement);
    return per_row;
}

TEST(SqliteExtension, ReusingRowsAllocateNothingAndFinishedStatementsGiveTheirBlocksBack) {
    connection c("sqlite3_rurazizlike_init");
    ASSERT_EQ(c.load_error(), "");
    c.rows("CREATE TABLE t (x TEXT)");
    c.rows("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
           "INSERT INTO t SELECT substr('abcdefghij', 1 + i % 10) || 'b' || char(65 + i % 26) FROM n");
    const char *const queries[] = {
        "SELECT ruraziz_like(x, 'a%b_') FROM t",
        "SELECT ruraziz_like(x, '%b_', '#') FROM t",
        "SELECT ruraziz_like(x, 'a#%%', '#'), ruraziz_like(x, '%c%') FROM t",
        "SELECT x LIKE 'a#%%' ESCAPE '#', x NOT LIKE '%c%' FROM t",
        "SELECT ruraziz_ilike(x, 'A%B_') FROM t",                  // the folded subject's buffer reused
        "SELECT ruraziz_ilike(x, '%B#_', '#'), ruraziz_like(x, '%b_') FROM t",
    };
    for (const char *sql : queries) {
        const std::vector<int64_t> per_row = allocations_per_row(c.db(), sql);
        ASSERT_EQ(per_row.size(), 499u) << sql;
        EXPECT_EQ(std::count(per_row.begin(), per_row.end(), 0), 499) << sql;
    }
    // Each run leaves the memory where the previous one left it.
    const char *sql = "SELECT count(*) FROM t WHERE ruraziz_like(x, '%b_') AND ruraziz_like(x, 'a%')";
    c.rows(sql);
    const sqlite3_int64 after_first = sqlite3_memory_used();
    for (int run = 0; run < 20; run++) EXPECT_EQ(c.one(sql), "50");
    EXPECT_EQ(sqlite3_memory_used(), after_first);
}

// The first row of sql, run with ?1 and ?2 bound to the texts given (null:
// left unbound), as its columns joined by '|'.
std::string first_row(sqlite3 *db, const char *sql, const char *first, const char *second) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return "error";
    if (first) sqlite3_bind_text(statement, 1, first, -1, SQLITE_STATIC);
    if (second) sqlite3_bind_text(statement, 2, second, -1, SQLITE_STATIC);
    std::string text = "no row";
    if (sqlite3_step(statement) == SQLITE_ROW) {
        text.clear();
        for (int i = 0; i < sqlite3_column_count(statement); i++) {
            if (i) text += '|';
            text += std::to_string(sqlite3_column_int(statement, i));
        }
    }
    sqlite3_finalize(statement);    // halfway: the other rows are never read
    return text;
}

// Every call of a statement keeps its own pattern and escape: statements
// made and dropped one after another (SQLite may give a new one the memory
// of the last), one stepped again with other values bound, calls inside a
// trigger beside the statement's own, an escape that changes from row to
// row beside a constant one.
TEST(SqliteExtension, EachCallKeepsItsOwnPatternAndEscape) {
    connection c;
    ASSERT_EQ(c.load_error(), "");
    c.rows("CREATE TABLE t (id INTEGER PRIMARY KEY, x TEXT, e TEXT)");
    c.rows("INSERT INTO t (x, e) VALUES ('a%c', '#'), ('abc', '!'), ('a%c', '!'), ('b_c', '#')");

    const struct {
        const char *sql;
        const char *first, *second;
        const char *answers;
    } steps[] = {
        {"SELECT ruraziz_like(x, 'a%') FROM t ORDER BY id", nullptr, nullptr, "1"},
        {"SELECT ruraziz_like(x, 'b%') FROM t ORDER BY id", nullptr, nullptr, "0"},
        {"SELECT ruraziz_like(x, 'a%') FROM t ORDER BY id", nullptr, nullptr, "1"},
        {"SELECT ruraziz_like(x, 'a#%c', '#') FROM t ORDER BY id", nullptr, nullptr, "1"},
        {"SELECT ruraziz_like(x, 'a#%c', '!') FROM t ORDER BY id", nullptr, nullptr, "0"},
        {"SELECT ruraziz_like(x, ?1, ?2) FROM t ORDER BY id", "a#%c", "#", "1"},
        {"SELECT ruraziz_like(x, ?1, ?2) FROM t ORDER BY id", "a#%c", "!", "0"},
        {"SELECT ruraziz_like(x, ?1), ruraziz_like(x, ?2) FROM t ORDER BY id", "b%", "a%", "0|1"},
        {"SELECT ruraziz_like(x, ?1), ruraziz_like(x, ?2) FROM t ORDER BY id", "a%", "b%", "1|0"},
    };
    for (int round = 0; round < 3; round++)
        for (const auto &s : steps)
            EXPECT_EQ(first_row(c.db(), s.sql, s.first, s.second), s.answers)
                << s.sql << " with " << (s.first ? s.first : "") << ", " << (s.second ? s.second : "");

    // One statement reset and bound again: the new pattern and escape.
    sqlite3_stmt *bound = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db(), "SELECT group_concat(ruraziz_like(x, ?1, ?2), '') FROM t", -1,
                                 &bound, nullptr), SQLITE_OK);
    const char *const bindings[][3] = {
        {"a#%c", "#", "1010"}, {"a#%c", "!", "0000"}, {"a!%c", "!", "1010"}, {"_#_c", "#", "0001"},
        {"a%", "#", "1110"},
    };
    for (const auto &b : bindings) {
        sqlite3_reset(bound);
        sqlite3_bind_text(bound, 1, b[0], -1, SQLITE_STATIC);
        sqlite3_bind_text(bound, 2, b[1], -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(bound), SQLITE_ROW);
        EXPECT_EQ(reinterpret_cast<const char *>(sqlite3_column_text(bound, 0)), std::string(b[2]))
            << b[0] << " ESCAPE " << b[1];
    }
    sqlite3_finalize(bound);

    // The escape of each row, the pattern constant: alone, and beside the
    // same call with a constant escape.
    EXPECT_EQ(c.one("SELECT group_concat(ruraziz_like(x, 'a#%c', e), '') FROM t"), "1000");
    EXPECT_EQ(c.one("SELECT group_concat(ruraziz_like(x, 'a#%c', e) || ruraziz_like(x, 'a#%c', '#'), ' ') "
                    "FROM t"), "11 00 01 00");

    // A trigger's calls run in a frame of their own, row after row, between
    // the statement's own calls.
    c.rows("CREATE TABLE seen (x TEXT, starts_a INT, has_c INT)");
    c.rows("CREATE TRIGGER log AFTER INSERT ON t BEGIN "
           "INSERT INTO seen VALUES (new.x, ruraziz_like(new.x, 'a%'), ruraziz_like(new.x, '%c')); END");
    c.rows("INSERT INTO t (x, e) SELECT x || 'z', e FROM t WHERE ruraziz_like(x, '%c') ORDER BY id");
    EXPECT_EQ(c.one("SELECT group_concat(x || ':' || starts_a || has_c, ' ') FROM seen"),
              "a%cz:10 abcz:10 a%cz:10 b_cz:00");
}

TEST(SqliteExtension, ABlockTheModuleCannotGetFailsTheCallAndTheConnectionRecovers) {
    connection c;
    ASSERT_EQ(c.load_error(), "");
    c.rows("CREATE TABLE two (id INTEGER PRIMARY KEY, x TEXT)");
    c.rows("INSERT INTO two (x) VALUES ('xy'), ('zz')");
    // A statement halfway through, whose slot was filled before the failure.
    sqlite3_stmt *halfway = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db(), "SELECT ruraziz_like(x, 'x_') FROM two ORDER BY id", -1, &halfway,
                                 nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(halfway), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(halfway, 0), 1);

    // The subject is bound without a copy; widening it needs twice its size.
    const std::string subject(300000, 'a');
    sqlite3_stmt *large = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db(), "SELECT ruraziz_like(?1, '%a'), ruraziz_like(?1, '%z')", -1, &large, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(large, 1, subject.data(), static_cast<int>(subject.size()), SQLITE_STATIC);
    refuse_above = 400000;
    EXPECT_EQ(sqlite3_step(large), SQLITE_NOMEM);
    refuse_above = 0;

    sqlite3_reset(large);
    ASSERT_EQ(sqlite3_step(large), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(large, 0), 1);
    EXPECT_EQ(sqlite3_column_int(large, 1), 0);
    sqlite3_finalize(large);

    // A reusing row whose subject outgrows the slot's buffer needs a block
    // too: the same failure, not an abort.
    c.rows("CREATE TABLE grows (id INTEGER PRIMARY KEY, x TEXT)");
    c.rows("INSERT INTO grows (x) VALUES ('ba'), ('ca'), (?1)");
    sqlite3_stmt *insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db(), "UPDATE grows SET x = ?1 WHERE id = 3", -1, &insert,
                                 nullptr), SQLITE_OK);
    sqlite3_bind_text(insert, 1, subject.data(), static_cast<int>(subject.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_stmt *growing = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db(), "SELECT ruraziz_like(x, '%a') FROM grows ORDER BY id", -1,
                                 &growing, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(growing), SQLITE_ROW);
    ASSERT_EQ(sqlite3_step(growing), SQLITE_ROW);     // a reusing row that fits
    EXPECT_EQ(sqlite3_column_int(growing, 0), 1);
    refuse_above = 400000;
    EXPECT_EQ(sqlite3_step(growing), SQLITE_NOMEM);
    refuse_above = 0;
    sqlite3_reset(growing);
    std::vector<int> answers;
    while (sqlite3_step(growing) == SQLITE_ROW) answers.push_back(sqlite3_column_int(growing, 0));
    EXPECT_EQ(answers, (std::vector<int>{1, 1, 1}));
    sqlite3_finalize(growing);

    // ruraziz_ilike's folded subject needs a buffer of its size: refused, the
    // call fails alike, and the next run answers.
    sqlite3_stmt *folding = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db(), "SELECT ruraziz_ilike(?1, '%A'), ruraziz_ilike(?1, '%Z')", -1, &folding,
                                 nullptr), SQLITE_OK);
    sqlite3_bind_text(folding, 1, subject.data(), static_cast<int>(subject.size()), SQLITE_STATIC);
    refuse_above = 200000;
    EXPECT_EQ(sqlite3_step(folding), SQLITE_NOMEM);
    refuse_above = 0;
    sqlite3_reset(folding);
    ASSERT_EQ(sqlite3_step(folding), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(folding, 0), 1);
    EXPECT_EQ(sqlite3_column_int(folding, 1), 0);
    sqlite3_finalize(folding);

    ASSERT_EQ(sqlite3_step(halfway), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(halfway, 0), 0);
    sqlite3_finalize(halfway);
    EXPECT_EQ(c.one("SELECT ruraziz_like('xy', 'x_'), ruraziz_like('xy', 'y%')"), "1|0");
}

}  // namespace
