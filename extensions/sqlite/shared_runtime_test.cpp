// A program that embeds the runtime and loads the SQLite extension into
// itself: one process, one runtime, one registration of the module file,
// whichever of the two opens the module first. Each order runs in a child
// of its own, so that each starts with the module unloaded.
#include <ruraziz/host.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// SQLite's blocks, any larger than refuse_above refused (0: none).
int refuse_above = 0;
// Filled in by run() before the limited functions are installed, since both forward to it.
sqlite3_mem_methods system_memory;

void *limited_malloc(int size) {
    return refuse_above && size > refuse_above ? nullptr : system_memory.xMalloc(size);
}
// A null return leaves the old block valid and still owned by the caller, as with realloc.
void *limited_realloc(void *block, int size) {
    return refuse_above && size > refuse_above ? nullptr : system_memory.xRealloc(block, size);
}

// Collected rather than asserted: a gtest failure recorded in the child would not reach the
// parent, so run() turns this text into stderr output and an exit status.
std::string problems;

void expect(bool holds, const std::string &what) {
    if (!holds) problems += what + "\n";
}

// ---- The program's own calls --------------------------------------------------

std::jmp_buf program_on_fatal;
uint32_t program_fatal_code = 0;

// Leaves by longjmp instead of returning to the runtime. The code is stored first because the jump
// itself carries only the value 1.
void program_jump_back(void *, uint32_t code) {
    program_fatal_code = code;
    std::longjmp(program_on_fatal, 1);
}

void program_calls(const char *when) {
    const std::string at = std::string("program, ") + when + ": ";
    rzh_module *module = nullptr;
    if (rzh_module_open(RURAZIZ_MODULE_PATH, &module) != RZH_OK)
        return expect(false, at + "open: " + rzh_thread_message());
    int matched = -1;
    expect(rzh_like(module, nullptr, "a", 1, "a#", 2, "#", 1, RZH_LIKE_MODE_TRANSIENT, nullptr, &matched) ==
               RZH_ERROR_ESCAPE_SEQUENCE, at + "the escape error was lost");
    expect(rzh_thread_status() == RZH_STATUS_ESCAPE_SEQUENCE, at + "the escape status was lost");
    expect(rzh_like(module, nullptr, "abc", 3, "a%", 2, nullptr, 0, RZH_LIKE_MODE_TRANSIENT, nullptr, &matched) ==
               RZH_OK && matched == 1, at + "abc LIKE a%");
    // A refused block reaches the program's own handler.
    rzh_pool *pool = nullptr;
    rzh_pool_create(&pool);
    rzh_pool_set_limit(pool, 1);
    rzh_set_fatal_handler(program_jump_back, nullptr);
    program_fatal_code = 0;
    if (!setjmp(program_on_fatal))
        rzh_like(module, pool, "abc", 3, "a%", 2, nullptr, 0, RZH_LIKE_MODE_TRANSIENT, nullptr, &matched);
    rzh_pool_destroy(pool);
    expect(program_fatal_code == RZH_FATAL_NO_MEMORY, at + "the program's handler was not called");
    rzh_module_close(module);
}

// ---- The extension's calls, through SQLite --------------------------------------

std::string one(sqlite3 *db, const char *sql) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return "error: " + std::string(sqlite3_errmsg(db));
    // The text is copied into a string because finalizing the statement ends the life of SQLite's
    // pointer.
    std::string out;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        out = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
    else
        out = "error: " + std::string(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return out;
}

void extension_calls(sqlite3 *db, const char *when) {
    const std::string at = std::string("extension, ") + when + ": ";
    expect(one(db, "SELECT ruraziz_like('a', 'a#', '#')") ==
               "error: LIKE: the escape character must be followed by itself, '%' or '_'",
           at + "the escape error was lost: " + one(db, "SELECT ruraziz_like('a', 'a#', '#')"));
    expect(one(db, "SELECT ruraziz_like('abc', 'a%')") == "1", at + "abc LIKE a%");
    // Widening a long subject needs a block SQLite now refuses.
    const std::string subject(300000, 'a');
    sqlite3_stmt *large = nullptr;
    sqlite3_prepare_v2(db, "SELECT ruraziz_like(?1, '%a')", -1, &large, nullptr);
    sqlite3_bind_text(large, 1, subject.data(), static_cast<int>(subject.size()), SQLITE_STATIC);
    // Set only after the bind, so that the step alone meets the limit: 300000 bytes widened to
    // twice their size need 600000, above 400000.
    refuse_above = 400000;
    expect(sqlite3_step(large) == SQLITE_NOMEM, at + "a refused block was not a failed call");
    refuse_above = 0;
    // A reset keeps the bindings, so the next step repeats the same call with the limit lifted.
    sqlite3_reset(large);
    expect(sqlite3_step(large) == SQLITE_ROW && sqlite3_column_int(large, 0) == 1, at + "no recovery");
    sqlite3_finalize(large);
}

sqlite3 *open_with_extension() {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *error = nullptr;
    if (sqlite3_load_extension(db, RURAZIZ_SQLITE_EXTENSION, nullptr, &error) != SQLITE_OK)
        expect(false, std::string("load: ") + (error ? error : "failed"));
    sqlite3_free(error);
    return db;
}

[[noreturn]] void run(bool program_first) {
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &system_memory);
    // Only xMalloc and xRealloc are replaced; the blocks still come from the system's methods, so
    // its xFree and xSize fit them.
    sqlite3_mem_methods limited = system_memory;
    limited.xMalloc = limited_malloc;
    limited.xRealloc = limited_realloc;
    sqlite3_config(SQLITE_CONFIG_MALLOC, &limited);
    if (program_first) program_calls("first");
    sqlite3 *db = open_with_extension();
    extension_calls(db, program_first ? "second" : "first");
    program_calls(program_first ? "after the extension" : "second");
    // Nothing above uninstalls the program's fatal handler, so this also checks that a block
    // refused to the extension still ends as SQLITE_NOMEM and not in program_jump_back.
    extension_calls(db, "after the program");
    sqlite3_close(db);
    std::fputs(problems.c_str(), stderr);
    std::exit(problems.empty() ? 0 : 1);
}

// EXPECT_EXIT supplies the child process; the pattern requires empty stderr, so any recorded
// problem fails the test and shows its text.
TEST(SharedRuntime, TheProgramOpensTheModuleFirst) {
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(0), "^$");
}

TEST(SharedRuntime, TheExtensionOpensTheModuleFirst) {
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
