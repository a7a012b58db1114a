// The host runtime's C API as a program uses it: modules, pools, LIKE in
// every mode, sounds-like, listing, dump and fatal errors.

#include "runtime/runtime.h"
#include "extensions/folded_ascii.h"
#include "tests/support/like_oracle.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct module_handle {
    rzh_module *module = nullptr;
    module_handle() {
        if (rzh_module_open(RURAZIZ_MODULE_PATH, &module) != RZH_OK)
            ADD_FAILURE() << rzh_thread_message();
    }
    ~module_handle() { rzh_module_close(module); }
};

struct pool_handle {
    rzh_pool *pool = nullptr;
    explicit pool_handle(const rzh_allocator *allocator = nullptr) {
        EXPECT_EQ(rzh_pool_create_with(allocator, &pool), RZH_OK);
    }
    ~pool_handle() { rzh_pool_destroy(pool); }
};

std::vector<std::string> collected;
void collect(void *, const char *text, size_t length) { collected.emplace_back(text, length); }

// ---- Version ------------------------------------------------------------------

// The header's version is the package's, and the library answers the header
// it was built from: as a text and as major * 10000 + minor * 100 + patch.
TEST(RuntimeVersion, IsThePackagesInTextAndNumber) {
    EXPECT_STREQ(rzh_version(), RURAZIZ_PACKAGE_VERSION);
    EXPECT_STREQ(RZH_VERSION_STRING, RURAZIZ_PACKAGE_VERSION);
    const std::string parts = std::to_string(RZH_VERSION_MAJOR) + "." + std::to_string(RZH_VERSION_MINOR) +
                              "." + std::to_string(RZH_VERSION_PATCH);
    EXPECT_EQ(parts, RURAZIZ_PACKAGE_VERSION);
    EXPECT_EQ(rzh_version_number(), RZH_VERSION_MAJOR * 10000 + RZH_VERSION_MINOR * 100 + RZH_VERSION_PATCH);
    EXPECT_EQ(rzh_version_number(), RZH_VERSION_NUMBER);
}

// ---- Modules ------------------------------------------------------------------

TEST(RuntimeModule, EveryOpenOfOneFileSharesItsLoad) {
#ifdef _WIN32
    // Symbolic links need privileges on Windows; there the other name of
    // the file is its own spelling with backslashes and in capitals.
    std::filesystem::path link = std::filesystem::path(RURAZIZ_MODULE_PATH).make_preferred();
    link.replace_filename("RURAZIZ.DLL");
#else
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("rzh-link-" + std::to_string(getpid()) + ".so");
    std::filesystem::create_symlink(RURAZIZ_MODULE_PATH, link);
#endif
    const std::string dotted = std::filesystem::path(RURAZIZ_MODULE_PATH).parent_path().string() +
                               "/./" + std::filesystem::path(RURAZIZ_MODULE_PATH).filename().string();
    rzh_module *first = nullptr, *again = nullptr, *by_link = nullptr, *by_dots = nullptr;
    ASSERT_EQ(rzh_module_open(RURAZIZ_MODULE_PATH, &first), RZH_OK);
    ASSERT_EQ(rzh_module_open(RURAZIZ_MODULE_PATH, &again), RZH_OK);
    ASSERT_EQ(rzh_module_open(link.string().c_str(), &by_link), RZH_OK);
    ASSERT_EQ(rzh_module_open(dotted.c_str(), &by_dots), RZH_OK);
#ifndef _WIN32
    std::filesystem::remove(link);
#endif
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, by_link);
    EXPECT_EQ(first, by_dots);
    EXPECT_STREQ(rzh_module_release(first), "1.00");
    for (rzh_module *m : {first, again, by_link, by_dots}) rzh_module_close(m);

    // After the last close the file loads afresh and works.
    module_handle reopened;
    int alike = 0;
    ASSERT_EQ(rzh_sounds_like(reopened.module, "Robert", 6, "Rupert", 6, &alike), RZH_OK);
    EXPECT_EQ(alike, 1);
}

TEST(RuntimeModule, AClosedHandleIsReportedNotRead) {
    rzh_module *module = nullptr;
    ASSERT_EQ(rzh_module_open(RURAZIZ_MODULE_PATH, &module), RZH_OK);
    EXPECT_EQ(rzh_module_close(module), RZH_OK);
    EXPECT_EQ(rzh_module_close(module), RZH_ERROR_ARGUMENT);
    EXPECT_STREQ(rzh_thread_message(), "the module was closed already");
    EXPECT_STREQ(rzh_module_release(module), "");
    EXPECT_STREQ(rzh_module_build_date(module), "");
    // Each call through the closed handle says why it was refused.
    int answer = -1;
    EXPECT_EQ(rzh_like(module, nullptr, "a", 1, "a", 1, nullptr, 0, 0, nullptr, &answer), RZH_ERROR_ARGUMENT);
    EXPECT_STREQ(rzh_thread_message(), "the module was closed already");
    EXPECT_EQ(rzh_sounds_like(module, "a", 1, "a", 1, &answer), RZH_ERROR_ARGUMENT);
    EXPECT_STREQ(rzh_thread_message(), "the module was closed already");
    const char *const condition[] = {"a = 1"};
    EXPECT_EQ(rzh_list_where(module, condition, 1, collect, nullptr), RZH_ERROR_ARGUMENT);
    EXPECT_STREQ(rzh_thread_message(), "the module was closed already");
    EXPECT_EQ(rzh_sounds_like(nullptr, "a", 1, "a", 1, &answer), RZH_ERROR_ARGUMENT);
    EXPECT_STREQ(rzh_thread_message(), "the module is null");
    // Opening the file again in a loop keeps one record, and it works.
    for (int i = 0; i < 3; i++) {
        rzh_module *again = nullptr;
        ASSERT_EQ(rzh_module_open(RURAZIZ_MODULE_PATH, &again), RZH_OK);
        EXPECT_EQ(again, module);
        EXPECT_STREQ(rzh_module_release(again), "1.00");
        EXPECT_EQ(rzh_sounds_like(again, "Robert", 6, "Rupert", 6, &answer), RZH_OK);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(rzh_module_close(again), RZH_OK);
    }
    EXPECT_EQ(rzh_module_close(module), RZH_ERROR_ARGUMENT);
}

// Where the tests write module files of their own.
#ifdef RURAZIZ_BARE_NAME_FOLDER
std::filesystem::path copies_folder() { return RURAZIZ_BARE_NAME_FOLDER; }
std::vector<std::string> names_for(const std::string &path) {
    return {path, std::filesystem::path(path).filename().string()};
}
#else
std::filesystem::path copies_folder() { return std::filesystem::temp_directory_path(); }
std::vector<std::string> names_for(const std::string &path) { return {path}; }
#endif

TEST(RuntimeModule, FailedOpensSayWhy) {
    const std::string text_file = (std::filesystem::temp_directory_path() /
                                   ("rzh-text-" + std::to_string(getpid()) + ".so")).string();
    std::ofstream(text_file) << "not a library\n";
    // A folder named as a module, where the loader's search would find it.
    const std::string folder_name = "rzh-folder-" + std::to_string(getpid()) + ".so";
    const std::string folder = (copies_folder() / folder_name).string();
    std::filesystem::create_directory(folder);
    struct failure {
        const char *path;
        rzh_result result;
        const char *reason;             // a piece of the thread's message
    };
    const failure failures[] = {
        {"/nonexistent/ruraziz.so", RZH_ERROR_LOAD, "/nonexistent/ruraziz.so"},
        {text_file.c_str(), RZH_ERROR_LOAD, "cannot load module"},
        {RURAZIZ_RUNTIME_LIBRARY_PATH, RZH_ERROR_NOT_A_MODULE, "no entry rid_ovad"},
        {nullptr, RZH_ERROR_ARGUMENT, ""},
        {"", RZH_ERROR_LOAD, "the path is empty"},
        {"rzh-no-such-module.so", RZH_ERROR_LOAD, "rzh-no-such-module.so"},
#ifndef _WIN32
        {folder.c_str(), RZH_ERROR_LOAD, "a folder, not a module file"},
#endif
#ifdef RURAZIZ_BARE_NAME_FOLDER
        {folder_name.c_str(), RZH_ERROR_LOAD, "a folder, not a module file"},
#endif
    };
    for (const failure &f : failures) {
        rzh_module *module = reinterpret_cast<rzh_module *>(&collected);
        EXPECT_EQ(rzh_module_open(f.path, &module), f.result) << (f.path ? f.path : "null");
        EXPECT_EQ(module, nullptr);
        EXPECT_NE(std::string(rzh_thread_message()).find(f.reason), std::string::npos)
            << rzh_thread_message();
    }
    std::filesystem::remove(text_file);
    std::filesystem::remove(folder);
}

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T>
T field(const std::string &bytes, size_t at) {
    T value{};
    if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

// Where the last part the loader maps ends in a module file (ELF or PE).
size_t loaded_end(const std::string &bytes, bool pe) {
    size_t end = 0;
    if (pe) {
        const uint32_t header = field<uint32_t>(bytes, 0x3C);
        const size_t table = header + 24 + field<uint16_t>(bytes, header + 20);
        for (uint16_t i = 0; i < field<uint16_t>(bytes, header + 6); i++)
            end = std::max<size_t>(end, size_t{field<uint32_t>(bytes, table + 40 * i + 20)} +
                                            field<uint32_t>(bytes, table + 40 * i + 16));
        return end;
    }
    const uint64_t table = field<uint64_t>(bytes, 32);
    for (uint16_t i = 0; i < field<uint16_t>(bytes, 56); i++) {
        const size_t at = table + size_t{field<uint16_t>(bytes, 54)} * i;
        if (field<uint32_t>(bytes, at) == 1)    // a loaded segment
            end = std::max<size_t>(end, field<uint64_t>(bytes, at + 8) + field<uint64_t>(bytes, at + 32));
    }
    return end;
}


// Copies of the module cut short or marked for another machine are refused
// by their own headers, with the reason, before the loader maps them,
// whether they are named by a path or found by the loader's search.
TEST(RuntimeModule, ACutOrForeignModuleFileIsRefusedWithTheReason) {
    const std::string module = file_bytes(RURAZIZ_MODULE_PATH);
    ASSERT_GT(module.size(), 4096u);
    const bool pe = module.compare(0, 2, "MZ") == 0;
    uint32_t pe_header = 0;
    if (pe) std::memcpy(&pe_header, module.data() + 0x3C, 4);
    // Where the machine is written, and another machine's code.
    const size_t machine_at = pe ? pe_header + 4 : 18;
    uint16_t machine = 0;
    std::memcpy(&machine, module.data() + machine_at, 2);
    const uint16_t x86_64 = pe ? 0x8664 : 62, aarch64 = pe ? 0xAA64 : 183;
    const uint16_t foreign = machine == x86_64 ? aarch64 : x86_64;
    std::string other_machine = module;
    std::memcpy(other_machine.data() + machine_at, &foreign, 2);
    std::string other_class = module;
    if (pe)
        other_class[pe_header + 24] = 0x0B, other_class[pe_header + 25] = 0x01;   // PE32
    else
        other_class[4] = 1;             // ELFCLASS32
    struct copy {
        std::string bytes;
        const char *reason;
    };
    const copy copies[] = {
        {module.substr(0, 80), "the file is cut short"},
        {module.substr(0, loaded_end(module, pe) / 2), "the file is cut short"},
        {module.substr(0, loaded_end(module, pe) - 1), "the file is cut short"},
        {other_machine, machine == x86_64 ? "built for AArch64, and this process runs on x86-64"
                                          : "built for x86-64, and this process runs on AArch64"},
        {other_class, "a 32-bit module"},
    };
    // A file of its own for each copy: one the loader took in error must
    // not be rewritten while it is mapped. Where the program's run path has
    // a folder for them, each is opened by its path and by its bare name.
    int number = 0;
    const auto write_copy = [&](const std::string &bytes) {
        const std::string path = (copies_folder() /
                                  ("rzh-copy-" + std::to_string(getpid()) + "-" + std::to_string(number++) +
                                   (pe ? ".dll" : ".so"))).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    };
    std::vector<std::string> paths;
    for (const copy &c : copies) {
        SCOPED_TRACE(c.reason + std::string(" ") + std::to_string(c.bytes.size()));
        paths.push_back(write_copy(c.bytes));
        for (const std::string &name : names_for(paths.back())) {
            rzh_module *opened = nullptr;
            EXPECT_EQ(rzh_module_open(name.c_str(), &opened), RZH_ERROR_LOAD) << name;
            EXPECT_EQ(opened, nullptr);
            EXPECT_NE(std::string(rzh_thread_message()).find(c.reason), std::string::npos) << rzh_thread_message();
            rzh_module_close(opened);
        }
    }
    // The whole copy loads, and so does one that lost only what is not loaded.
    for (const std::string &bytes : {module, module.substr(0, loaded_end(module, pe))}) {
        paths.push_back(write_copy(bytes));
        // A file of its own for each name: valgrind's reader of debug
        // information fails on a file without section headers mapped a
        // second time.
        for (size_t way = 0; way < names_for(paths.back()).size(); way++) {
            if (way > 0) paths.push_back(write_copy(bytes));
            const std::string name = names_for(paths.back())[way];
            rzh_module *whole = nullptr;
            EXPECT_EQ(rzh_module_open(name.c_str(), &whole), RZH_OK) << name << ": " << rzh_thread_message();
            EXPECT_STREQ(rzh_module_release(whole), "1.00");
            rzh_module_close(whole);
        }
    }
    for (const std::string &path : paths) std::filesystem::remove(path);
}

// ---- Pools --------------------------------------------------------------------

// An allocator that hands out dirty memory and counts what is outstanding.
struct dirty_allocator {
    int64_t outstanding = 0;
    int64_t calls = 0;
    static void *allocate(void *user, size_t size) {
        auto *self = static_cast<dirty_allocator *>(user);
        self->outstanding++;
        self->calls++;
        void *block = std::malloc(size);
        std::memset(block, 0xAB, size);
        return block;
    }
    static void release(void *user, void *block, size_t) {
        static_cast<dirty_allocator *>(user)->outstanding--;
        std::free(block);
    }
    rzh_allocator as_allocator() { return {allocate, release, this}; }
};

TEST(RuntimePool, BlocksAreZeroFilledCountedAndFreedWithThePool) {
    dirty_allocator memory;
    const rzh_allocator allocator = memory.as_allocator();
    rzh_pool *pool = nullptr;
    ASSERT_EQ(rzh_pool_create_with(&allocator, &pool), RZH_OK);
    memory_pool *object = rzh::object_of(pool);
    std::vector<unsigned char *> blocks;
    for (int64_t size : {1, 40, 255, 4096}) {
        auto *block = static_cast<unsigned char *>(object->allocate(object, size, 6));
        ASSERT_NE(block, nullptr);
        for (int64_t i = 0; i < size; i++) ASSERT_EQ(block[i], 0) << size << " at " << i;
        blocks.push_back(block);
    }
    EXPECT_EQ(rzh_pool_live_blocks(pool), 4);
    EXPECT_EQ(rzh_pool_live_bytes(pool), 1 + 40 + 255 + 4096);
    object->release(object, blocks[1], -1, RZ_RELEASE_FLAGS);
    EXPECT_EQ(rzh_pool_live_blocks(pool), 3);
    EXPECT_EQ(rzh_pool_live_bytes(pool), 1 + 255 + 4096);
    rzh_pool_destroy(pool);             // the three still live go back too
    EXPECT_EQ(memory.outstanding, 0);
}

TEST(RuntimePool, LimitRefusesBlocksPastIt) {
    pool_handle p;
    rzh_pool_set_limit(p.pool, 100);
    memory_pool *object = rzh::object_of(p.pool);
    EXPECT_NE(object->allocate(object, 60, 0), nullptr);
    EXPECT_EQ(object->allocate(object, 41, 0), nullptr);
    EXPECT_NE(object->allocate(object, 40, 0), nullptr);
    EXPECT_EQ(object->allocate(object, -1, 0), nullptr);
    EXPECT_EQ(rzh_pool_live_bytes(p.pool), 100);
    rzh_pool_set_limit(p.pool, 0);
    EXPECT_NE(object->allocate(object, 1000, 0), nullptr);
}

// ---- LIKE ---------------------------------------------------------------------

struct like_case {
    const char *subject;
    const char *pattern;
    const char *escape;                 // null: none
    rzh_result result;
    int matched;                        // in the matching modes
};

const like_case like_cases[] = {
    {"abc",        "a%",        nullptr, RZH_OK,                    1},
    {"abc",        "a_",        nullptr, RZH_OK,                    0},
    {"ab   ",      "ab",        nullptr, RZH_OK,                    1},
    {"ab",         "ab   ",     nullptr, RZH_OK,                    0},
    {"Abc",        "abc",       nullptr, RZH_OK,                    0},
    {"a%b",        "a#%b",      "#",     RZH_OK,                    1},
    {"axb",        "a#%b",      "#",     RZH_OK,                    0},
    {"\xC3\xA9t\xC3\xA9", "_t_", nullptr, RZH_OK,                   1},
    {"\xF0\x9F\x98\x80", "_",   nullptr, RZH_OK,                    0},
    {"\xF0\x9F\x98\x80", "__",  nullptr, RZH_OK,                    1},
    {"x",          "a#",        "#",     RZH_ERROR_ESCAPE_SEQUENCE, 0},
    {"x",          "#a",        "#",     RZH_ERROR_ESCAPE_SEQUENCE, 0},
    {"x",          "a",         "##",    RZH_ERROR_ESCAPE_LENGTH,   0},
    {"x",          "a",         "",      RZH_ERROR_ESCAPE_LENGTH,   0},
};

int32_t length(const char *text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }
int32_t length(const std::string &text) { return static_cast<int32_t>(text.size()); }

rzh_result like(const rzh_module *module, rzh_pool *pool, const like_case &c, int32_t mode,
                void **slot, int *matched) {
    return rzh_like(module, pool, c.subject, length(c.subject), c.pattern, length(c.pattern),
                    c.escape, length(c.escape), mode, slot, matched);
}

void expect_thread_results(rzh_result result) {
    if (result == RZH_OK) {
        EXPECT_EQ(rzh_thread_status(), 0);
        EXPECT_STREQ(rzh_thread_message(), "");
        return;
    }
    const int32_t status = result == RZH_ERROR_ESCAPE_LENGTH ? RZH_STATUS_ESCAPE_LENGTH
                                                             : RZH_STATUS_ESCAPE_SEQUENCE;
    EXPECT_EQ(rzh_thread_status(), status);
    EXPECT_STREQ(rzh_thread_message(), rzh_result_text(result));
}

// One character outside the Basic Multilingual Plane is two 16-bit units:
// the message says so rather than "must be exactly one character".
TEST(RuntimeLike, AnEscapeOfTwoUnitsIsNamedInTheMessage) {
    module_handle m;
    const char *const emoji = "\xF0\x9F\x98\x80";
    const char *const expected = "LIKE: the escape must be a single 16-bit unit; U+1F600 takes two";
    for (int32_t mode : {RZH_LIKE_MODE_TRANSIENT, RZH_LIKE_MODE_CACHED, RZH_LIKE_MODE_PREPARE}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        void *slot = nullptr;
        int matched = -1;
        EXPECT_EQ(rzh_like(m.module, nullptr, "a", 1, "a", 1, emoji, 4, mode, &slot, &matched),
                  RZH_ERROR_ESCAPE_LENGTH);
        EXPECT_EQ(rzh_thread_status(), RZH_STATUS_ESCAPE_LENGTH);
        EXPECT_STREQ(rzh_thread_message(), expected);
        rzh_like(m.module, nullptr, "a", 1, "a", 1, nullptr, 0, RZH_LIKE_MODE_RELEASE, &slot, &matched);
    }
    rzh_like_site *site = nullptr;
    EXPECT_EQ(rzh_like_site_create(m.module, nullptr, "a", 1, emoji, 4, &site), RZH_ERROR_ESCAPE_LENGTH);
    EXPECT_EQ(site, nullptr);
    EXPECT_STREQ(rzh_thread_message(), expected);
    // Two characters, or a truncated one, keep the general wording.
    for (const char *escape : {"##", "\xF0\x9F\x98"}) {
        int matched = -1;
        rzh_like(m.module, nullptr, "a", 1, "a", 1, escape, length(escape), RZH_LIKE_MODE_TRANSIENT, nullptr,
                 &matched);
        EXPECT_STREQ(rzh_thread_message(), rzh_result_text(RZH_ERROR_ESCAPE_LENGTH));
    }
}

TEST(RuntimeLike, EveryModeGivesTheAnswerAndTheEscapeError) {
    module_handle m;
    const int32_t modes[] = {RZH_LIKE_MODE_TRANSIENT, RZH_LIKE_MODE_CACHED, RZH_LIKE_MODE_RECOMPILE,
                             RZH_LIKE_MODE_PREPARE};
    for (const bool shared : {false, true}) {
        for (int32_t mode : modes) {
            for (const like_case &c : like_cases) {
                SCOPED_TRACE(std::string(c.subject) + " LIKE " + c.pattern + " mode " +
                             std::to_string(mode) + (shared ? " shared pool" : ""));
                pool_handle p;
                rzh_pool *pool = shared ? nullptr : p.pool;
                void *slot = nullptr;
                int matched = -1;
                const rzh_result result = like(m.module, pool, c, mode, &slot, &matched);
                EXPECT_EQ(result, c.result);
                expect_thread_results(result);
                const int expected = mode == RZH_LIKE_MODE_PREPARE ? (c.result == RZH_OK) : c.matched;
                EXPECT_EQ(matched, expected);
                like(m.module, pool, c, RZH_LIKE_MODE_RELEASE, &slot, &matched);
                EXPECT_EQ(slot, nullptr);
                EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
            }
        }
    }
}

// With an escape or without, while it stays the same.
TEST(RuntimeLike, ACachedPatternServesLaterRowsWithoutAllocating) {
    struct site {
        const char *pattern;
        const char *escape;
        const char *first;              // the subject that fills the slot
        std::vector<const char *> later;
        size_t prefix;                  // later subjects match when they begin with first's prefix
    };
    const site sites[] = {
        {"San%", nullptr, "Sanford", {"Sa", "San", "Santa Fe", "Boston"}, 3},
        {"a#%b%", "#", "a%bc", {"a%b", "axb", "a%", "a%bbb"}, 3},
    };
    module_handle m;
    for (const site &c : sites) {
        SCOPED_TRACE(c.pattern);
        dirty_allocator memory;
        const rzh_allocator allocator = memory.as_allocator();
        pool_handle p(&allocator);
        void *slot = nullptr;
        int matched = 0;
        ASSERT_EQ(rzh_like(m.module, p.pool, c.first, length(c.first), c.pattern, length(c.pattern),
                           c.escape, length(c.escape), RZH_LIKE_MODE_CACHED, &slot, &matched), RZH_OK);
        EXPECT_EQ(matched, 1);
        const int64_t calls = memory.calls;
        const int64_t live = rzh_pool_live_blocks(p.pool);
        for (const char *subject : c.later) {
            ASSERT_EQ(rzh_like(m.module, p.pool, subject, length(subject), c.pattern, length(c.pattern),
                               c.escape, length(c.escape), RZH_LIKE_MODE_CACHED, &slot, &matched), RZH_OK);
            EXPECT_EQ(matched, std::strncmp(subject, c.first, c.prefix) == 0) << subject;
        }
        EXPECT_EQ(memory.calls, calls);
        EXPECT_EQ(rzh_pool_live_blocks(p.pool), live);
        rzh_like(m.module, p.pool, "", 0, "", 0, nullptr, 0, RZH_LIKE_MODE_RELEASE, &slot, &matched);
        EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
    }
}

// Calls on one slot, each answered as a fresh compile would answer it:
// the module reuses a pattern while the escape's first byte stays the
// same, the runtime only while the whole escape text does.
TEST(RuntimeLike, ASlotIsReusedOnlyUnderTheEscapeItWasCompiledUnder) {
    const std::vector<std::vector<like_case>> sequences = {
        // '#' then none: "%_#%" no longer ends in an escaped '%'.
        {{"xy#", "%_#%", "#", RZH_OK, 0}, {"xy#", "%_#%", nullptr, RZH_OK, 1}},
        // U+0123 (C4 A3) has the low byte of '#'.
        {{"a#zz", "a#%", "\xC4\xA3", RZH_OK, 1}, {"a#zz", "a#%", "#", RZH_OK, 0}},
        // Two escapes with one lead byte (U+0123, U+0124).
        {{"a\xC4\xA3%", "a\xC4\xA3%", "\xC4\xA4", RZH_OK, 1},
         {"a\xC4\xA3%", "a\xC4\xA3%", "\xC4\xA3", RZH_OK, 0}},
        // A failed compile is not a pattern to reuse, with the same escape or another.
        {{"a", "a#", "#", RZH_ERROR_ESCAPE_SEQUENCE, 0}, {"a", "a#", "#", RZH_ERROR_ESCAPE_SEQUENCE, 0},
         {"a#", "a#", "!", RZH_OK, 1}, {"a#", "a#", "##", RZH_ERROR_ESCAPE_LENGTH, 0},
         {"a#", "a#", "!", RZH_OK, 1}},
    };
    module_handle m;
    for (const auto &sequence : sequences) {
        pool_handle p;
        void *slot = nullptr;
        for (const like_case &c : sequence) {
            SCOPED_TRACE(std::string(c.subject) + " LIKE " + c.pattern + " ESCAPE " +
                         (c.escape ? c.escape : "none"));
            int fresh = -1, cached = -1;
            EXPECT_EQ(like(m.module, p.pool, c, RZH_LIKE_MODE_TRANSIENT, nullptr, &fresh), c.result);
            EXPECT_EQ(like(m.module, p.pool, c, RZH_LIKE_MODE_CACHED, &slot, &cached), c.result);
            EXPECT_EQ(cached, fresh);
            EXPECT_EQ(cached, c.matched);
        }
        int matched = 0;
        like(m.module, p.pool, sequence.front(), RZH_LIKE_MODE_RELEASE, &slot, &matched);
        EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
    }
}

TEST(RuntimeLike, MissingModuleOrAnswerIsAnArgumentError) {
    module_handle m;
    int matched = 0;
    EXPECT_EQ(rzh_like(nullptr, nullptr, "a", 1, "a", 1, nullptr, 0, 0, nullptr, &matched),
              RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_like(m.module, nullptr, "a", 1, "a", 1, nullptr, 0, 0, nullptr, nullptr),
              RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_sounds_like(m.module, "a", 1, "a", 1, nullptr), RZH_ERROR_ARGUMENT);
}

TEST(RuntimeLike, NullTextsWithALengthAndNegativeLengthsAreArgumentErrors) {
    struct texts {
        const char *first;
        int32_t first_length;
        const char *second;
        int32_t second_length;
    };
    const texts refused[] = {
        {nullptr, 1, "a", 1}, {"a", 1, nullptr, 3}, {"a", -1, "a", 1}, {"a", 1, "a", -2},
        {nullptr, -1, nullptr, 0},
    };
    module_handle m;
    pool_handle p;
    for (const texts &t : refused) {
        SCOPED_TRACE(std::to_string(t.first_length) + " " + std::to_string(t.second_length));
        for (int32_t mode : {RZH_LIKE_MODE_TRANSIENT, RZH_LIKE_MODE_CACHED, RZH_LIKE_MODE_PREPARE}) {
            void *slot = nullptr;
            int matched = -1;
            EXPECT_EQ(rzh_like(m.module, p.pool, t.first, t.first_length, t.second, t.second_length,
                               nullptr, 0, mode, &slot, &matched), RZH_ERROR_ARGUMENT);
            EXPECT_EQ(matched, 0);
            EXPECT_EQ(slot, nullptr);
        }
        int alike = -1;
        EXPECT_EQ(rzh_sounds_like(m.module, t.first, t.first_length, t.second, t.second_length, &alike),
                  RZH_ERROR_ARGUMENT);
        EXPECT_EQ(alike, 0);
        EXPECT_STRNE(rzh_thread_message(), "");
    }
    // A negative escape length; and null texts of length 0 are empty texts.
    int matched = -1;
    EXPECT_EQ(rzh_like(m.module, p.pool, "a", 1, "a", 1, "#", -1, 0, nullptr, &matched), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_like(m.module, p.pool, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, &matched), RZH_OK);
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
}

// A reusing row after a refused call and after an escape error leaves the
// thread's success, and a slot the next row could reuse does not let a
// negative escape length through.
TEST(RuntimeLike, AReusingRowClearsTheThreadsResultsAndRefusesANegativeEscape) {
    module_handle m;
    pool_handle p;
    void *slot = nullptr;
    int matched = -1;
    ASSERT_EQ(rzh_like(m.module, p.pool, "a%b", 3, "a#%%", 4, "#", 1, RZH_LIKE_MODE_CACHED, &slot, &matched), RZH_OK);
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(rzh_like(m.module, p.pool, "a%b", 3, "a#%%", 4, "#", -1, RZH_LIKE_MODE_CACHED, &slot, &matched),
              RZH_ERROR_ARGUMENT);
    EXPECT_EQ(matched, 0);
    EXPECT_EQ(rzh_thread_status(), 0);
    EXPECT_STRNE(rzh_thread_message(), "");
    for (const bool after_escape_error : {false, true}) {
        SCOPED_TRACE(after_escape_error ? "after an escape error" : "after a refused call");
        if (after_escape_error) {
            EXPECT_EQ(rzh_like(m.module, p.pool, "x", 1, "a#", 2, "#", 1, RZH_LIKE_MODE_TRANSIENT, nullptr, &matched),
                      RZH_ERROR_ESCAPE_SEQUENCE);
            EXPECT_NE(rzh_thread_status(), 0);
        }
        matched = -1;
        ASSERT_EQ(rzh_like(m.module, p.pool, "a%c", 3, "a#%%", 4, "#", 1, RZH_LIKE_MODE_CACHED, &slot, &matched),
                  RZH_OK);
        EXPECT_EQ(matched, 1);
        expect_thread_results(RZH_OK);
    }
    rzh_like(m.module, p.pool, "", 0, "", 0, nullptr, 0, RZH_LIKE_MODE_RELEASE, &slot, &matched);
    EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
}

// ---- Prepared LIKE sites ------------------------------------------------------

TEST(RuntimeLikeSite, AnswersAsAFreshCompileWouldInEveryCase) {
    module_handle m;
    for (const bool shared : {false, true}) {
        for (const like_case &c : like_cases) {
            SCOPED_TRACE(std::string(c.subject) + " LIKE " + c.pattern + (shared ? " shared pool" : ""));
            pool_handle p;
            rzh_like_site *site = nullptr;
            const rzh_result made = rzh_like_site_create(m.module, shared ? nullptr : p.pool, c.pattern,
                                                         length(c.pattern), c.escape, length(c.escape), &site);
            if (c.result != RZH_OK) {
                EXPECT_EQ(made, c.result);
                EXPECT_EQ(site, nullptr);
                expect_thread_results(made);
            } else {
                ASSERT_EQ(made, RZH_OK);
                int matched = -1;
                EXPECT_EQ(rzh_like_site_match(site, c.subject, length(c.subject), &matched), RZH_OK);
                EXPECT_EQ(matched, c.matched);
                expect_thread_results(RZH_OK);
            }
            rzh_like_site_destroy(site);
            EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
        }
    }
}

// A site keeps its pattern respelled under an escape of its own choosing,
// so its answers are checked against the plain matcher on patterns that
// use the given escape, the new one, wildcards, characters outside the
// BMP and bytes that are no character, under escapes whose low byte is 0
// or not, the wildcards themselves, and escapes that are not one unit.
TEST(RuntimeLikeSite, AnEscapedPatternAnswersAsThePlainMatcherUnderEveryEscape) {
    module_handle m;
    pool_handle p;
    const char *pieces[] = {"a", "b", " ", "%", "_", "#", "\xC4\x80", "\xC8\x80", "\xF0\x9F\x93\xA6",
                            "\xFF", "\xEF\xBF\xBD"};
    const char *escapes[] = {"#", "%", "_", "\xC4\x80", "\xC8\x80", "\xFF", "\xEF\xBF\xBD", "b",
                             "ab", "\xF0\x9F\x93\xA6", ""};
    std::mt19937 random(20270103);
    auto text = [&](size_t most) {
        std::string out;
        for (size_t n = random() % (most + 1); n > 0; n--) out += pieces[random() % std::size(pieces)];
        return out;
    };
    for (const char *escape : escapes) {
        const std::u16string escape_units = rzh::to_units(escape);
        for (int trial = 0; trial < 400; trial++) {
            const std::string pattern = text(6);
            SCOPED_TRACE("pattern '" + pattern + "' escape '" + escape + "'");
            rzh_like_site *site = nullptr;
            const rzh_result made = rzh_like_site_create(m.module, p.pool, pattern.data(), length(pattern),
                                                         escape, length(escape), &site);
            const like_oracle::answer compiled =
                like_oracle::like(rzh::to_units(pattern), u"", &escape_units);
            const rzh_result want_made = compiled.status == RZ_STATUS_ESCAPE_LENGTH     ? RZH_ERROR_ESCAPE_LENGTH
                                         : compiled.status == RZ_STATUS_ESCAPE_SEQUENCE ? RZH_ERROR_ESCAPE_SEQUENCE
                                                                                        : RZH_OK;
            ASSERT_EQ(made, want_made);
            if (made != RZH_OK) continue;
            for (int row = 0; row < 8; row++) {
                const std::string subject = text(7);
                const like_oracle::answer want =
                    like_oracle::like(rzh::to_units(pattern), rzh::to_units(subject), &escape_units);
                int matched = -1;
                ASSERT_EQ(rzh_like_site_match(site, subject.data(), length(subject), &matched), RZH_OK);
                ASSERT_EQ(matched, want.result) << "subject '" << subject << "'";
            }
            rzh_like_site_destroy(site);
        }
    }
    EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
}

TEST(RuntimeLikeSite, RowsTakeNoBlockAndTheTextsAreTheSitesOwn) {
    module_handle m;
    dirty_allocator memory;
    const rzh_allocator allocator = memory.as_allocator();
    pool_handle p(&allocator);
    std::string pattern = "a#%b%", escape = "#";
    rzh_like_site *site = nullptr;
    ASSERT_EQ(rzh_like_site_create(m.module, p.pool, pattern.data(), 5, escape.data(), 1, &site), RZH_OK);
    pattern.assign("zzzzz");            // the caller's texts may go
    escape.assign("!");
    int matched = -1;
    ASSERT_EQ(rzh_like_site_match(site, "a%bc", 4, &matched), RZH_OK);   // grows the buffer
    EXPECT_EQ(matched, 1);
    const int64_t calls = memory.calls;
    for (const char *subject : {"a%b", "axb", "a%", "a%bbb", "", "zz"}) {
        ASSERT_EQ(rzh_like_site_match(site, subject, length(subject), &matched), RZH_OK);
        EXPECT_EQ(matched, std::strncmp(subject, "a%b", 3) == 0) << subject;
    }
    EXPECT_EQ(memory.calls, calls);
    rzh_like_site_destroy(site);
    EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
}

TEST(RuntimeLikeSite, MissingOrNegativeArgumentsAreArgumentErrors) {
    module_handle m;
    pool_handle p;
    rzh_like_site *site = reinterpret_cast<rzh_like_site *>(&collected);
    EXPECT_EQ(rzh_like_site_create(nullptr, p.pool, "a", 1, nullptr, 0, &site), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(site, nullptr);
    EXPECT_EQ(rzh_like_site_create(m.module, p.pool, "a", 1, nullptr, 0, nullptr), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_like_site_create(m.module, p.pool, nullptr, 2, nullptr, 0, &site), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_like_site_create(m.module, p.pool, "a", -1, nullptr, 0, &site), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_like_site_create(m.module, p.pool, "a", 1, "#", -1, &site), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
    ASSERT_EQ(rzh_like_site_create(m.module, p.pool, "a%", 2, nullptr, 0, &site), RZH_OK);
    int matched = -1;
    EXPECT_EQ(rzh_like_site_match(nullptr, "a", 1, &matched), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_like_site_match(site, "a", 1, nullptr), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_like_site_match(site, nullptr, 1, &matched), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_like_site_match(site, "a", -1, &matched), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(matched, 0);
    EXPECT_EQ(rzh_like_site_match(site, nullptr, 0, &matched), RZH_OK);
    EXPECT_EQ(matched, 0);
    expect_thread_results(RZH_OK);      // the refusals' message is gone
    EXPECT_EQ(rzh_like(m.module, p.pool, "x", 1, "a#", 2, "#", 1, RZH_LIKE_MODE_TRANSIENT, nullptr, &matched),
              RZH_ERROR_ESCAPE_SEQUENCE);
    EXPECT_EQ(rzh_like_site_match(site, "ab", 2, &matched), RZH_OK);
    EXPECT_EQ(matched, 1);
    expect_thread_results(RZH_OK);      // and so is the escape error's status
    rzh_like_site_destroy(site);
}

// ---- Sounds-like --------------------------------------------------------------

TEST(RuntimeSoundsLike, AnswersBothWays) {
    module_handle m;
    struct pair {
        const char *first, *second;
        int alike;
    };
    for (const pair &p : {pair{"Robert", "Rupert", 1}, pair{"Ashcraft", "Ashcroft", 1},
                          pair{"Lee", "Lloyd", 0}, pair{"Smith", "Smyth", 1}}) {
        for (const bool swapped : {false, true}) {
            const char *a = swapped ? p.second : p.first;
            const char *b = swapped ? p.first : p.second;
            int alike = -1;
            ASSERT_EQ(rzh_sounds_like(m.module, a, length(a), b, length(b), &alike), RZH_OK);
            EXPECT_EQ(alike, p.alike) << a << " " << b;
        }
    }
}

// ---- Case folding ---------------------------------------------------------------

#ifdef RURAZIZ_HAVE_ICU
// The folding through the C call, into a buffer of exactly the size it asks.
std::string case_folded(const std::string &text) {
    int32_t needed = -1;
    EXPECT_EQ(rzh_case_fold(text.data(), length(text.c_str()), nullptr, 0, &needed),
              text.empty() ? RZH_OK : RZH_ERROR_SHORT_BUFFER);
    std::string out(static_cast<size_t>(needed), '?');
    int32_t written = -1;
    EXPECT_EQ(rzh_case_fold(text.data(), length(text.c_str()), out.data(), needed, &written), RZH_OK)
        << rzh_thread_message();
    EXPECT_EQ(written, needed);
    return out;
}

TEST(RuntimeCaseFold, FullFoldingWithUndecodableBytesKept) {
    static const struct {
        const char *text, *folded;
    } cases[] = {
        {"", ""},
        {"Hello, World 42!", "hello, world 42!"},
        {"Stra\xC3\x9F" "e", "strasse"},                                    // one letter to two
        {"STRASSE", "strasse"},
        {"\xE1\xBA\x9E", "ss"},                                            // capital sharp s
        {"\xCE\xA3\xCE\x99\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCF\x82",        // final sigma folds as sigma
         "\xCF\x83\xCE\xB9\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83"},
        {"\xE2\x84\xAA", "k"},                                             // KELVIN SIGN
        {"\xCE\x90", "\xCE\xB9\xCC\x88\xCC\x81"},                          // two bytes to six
        {"\xEF\xAC\x83", "ffi"},                                           // a ligature
        {"\xC3\x89\xFF" "A\xC3", "\xC3\xA9\xFF" "a\xC3"},                  // bytes that are no character
        {"%_#\\", "%_#\\"},
    };
    for (const auto &c : cases) EXPECT_EQ(case_folded(c.text), c.folded) << c.text;
}

// RZH_CASE_FOLD_GROWTH is a bound a host may size its buffer by: every
// character, folded alone, and so every text, since folding looks at no
// neighbour; and the bound is reached.
// The UTF-8 of a code point outside ASCII, in text; its length.
int32_t utf8_of_code_point(uint32_t c, char *text) {
    const int32_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    text[0] = static_cast<char>(n == 2 ? 0xC0 | c >> 6 : n == 3 ? 0xE0 | c >> 12 : 0xF0 | c >> 18);
    for (int32_t i = 1; i < n; i++) text[i] = static_cast<char>(0x80 | ((c >> (6 * (n - 1 - i))) & 0x3F));
    return n;
}

TEST(RuntimeCaseFold, NoCharacterGrowsPastTheDocumentedBound) {
    double largest = 0;
    char text[4], out[4 * RZH_CASE_FOLD_GROWTH];
    for (uint32_t c = 0x80; c <= 0x10FFFF; c++) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const int32_t n = utf8_of_code_point(c, text);
        int32_t needed = -1;
        ASSERT_EQ(rzh_case_fold(text, n, out, n * RZH_CASE_FOLD_GROWTH, &needed), RZH_OK) << std::hex << c;
        largest = std::max(largest, static_cast<double>(needed) / n);
    }
    EXPECT_EQ(largest, RZH_CASE_FOLD_GROWTH);
}

// The PostgreSQL extension's trigram condition for ruraziz_ilike keeps the
// ASCII characters of a folded pattern that folded_ascii.h says stand
// alone: each must come from nothing but itself and its capital, and each
// other letter from something else too, or the table has gone stale.
TEST(RuntimeCaseFold, TheAsciiThatStandsAloneWhenFoldedIsExactlyWhatNothingElseFoldsTo) {
    char text[4], out[4 * RZH_CASE_FOLD_GROWTH];
    int32_t needed = -1;
    for (int c = 0; c < 0x80; c++) {
        text[0] = static_cast<char>(c);
        ASSERT_EQ(rzh_case_fold(text, 1, out, sizeof out, &needed), RZH_OK);
        ASSERT_EQ(std::string(out, static_cast<size_t>(needed)),
                  std::string(1, static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c)));
    }
    bool reached[0x80] = {};
    for (uint32_t c = 0x80; c <= 0x10FFFF; c++) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        ASSERT_EQ(rzh_case_fold(text, utf8_of_code_point(c, text), out, sizeof out, &needed), RZH_OK);
        for (int32_t i = 0; i < needed; i++)
            if (static_cast<unsigned char>(out[i]) < 0x80) reached[static_cast<unsigned char>(out[i])] = true;
    }
    for (int c = 0; c < 0x80; c++) {
        if (c >= 'A' && c <= 'Z') continue;     // no folded text holds one
        EXPECT_EQ(folded_ascii_stands_alone(static_cast<unsigned char>(c)), !reached[c]) << static_cast<char>(c);
    }
}

TEST(RuntimeCaseFold, AShortBufferSaysHowMuchItNeedsAndMisuseIsAnArgumentError) {
    char out[8];
    int32_t needed = -1;
    EXPECT_EQ(rzh_case_fold("STRA\xC3\x9F" "E", 7, out, 6, &needed), RZH_ERROR_SHORT_BUFFER);
    EXPECT_EQ(needed, 7);
    EXPECT_NE(std::string(rzh_thread_message()).find("shorter"), std::string::npos);
    EXPECT_EQ(rzh_case_fold("ABCDEFGHIJ", 10, out, 8, &needed), RZH_ERROR_SHORT_BUFFER);   // the ASCII way too
    EXPECT_EQ(needed, 10);
    EXPECT_EQ(rzh_case_fold("STRA\xC3\x9F" "E", 7, out, 7, &needed), RZH_OK);
    EXPECT_EQ(std::string(out, 7), "strasse");
    expect_thread_results(RZH_OK);
    static const struct {
        const char *text;
        int32_t length;
        char *out;
        int32_t capacity;
        bool with_needed;
    } misuses[] = {
        {nullptr, 1, out, 8, true}, {"a", -1, out, 8, true}, {"a", 1, nullptr, 8, true},
        {"a", 1, out, -1, true},    {"a", 1, out, 8, false},
    };
    for (const auto &m : misuses) {
        int32_t n = -1;
        EXPECT_EQ(rzh_case_fold(m.text, m.length, m.out, m.capacity, m.with_needed ? &n : nullptr),
                  RZH_ERROR_ARGUMENT) << m.length << " " << m.capacity;
        EXPECT_EQ(n, m.with_needed ? 0 : -1);
    }
    EXPECT_EQ(rzh_case_fold(nullptr, 0, nullptr, 0, &needed), RZH_OK);   // nothing to fold
    EXPECT_EQ(needed, 0);
}
#else
TEST(RuntimeCaseFold, RefusedWithTheMissingPackageNamed) {
    char out[8];
    int32_t needed = -1;
    EXPECT_EQ(rzh_case_fold("A", 1, out, 8, &needed), RZH_ERROR_UNAVAILABLE);
    EXPECT_NE(std::string(rzh_thread_message()).find("libicu-dev"), std::string::npos);
    EXPECT_STREQ(rzh_result_text(RZH_ERROR_UNAVAILABLE), "this runtime was built without what the call needs");
}
#endif

// ---- Listing and dump -----------------------------------------------------------

TEST(RuntimeListing, ConditionsAreNumberedWrappedAndHeaded) {
    module_handle m;
    const char *const conditions[] = {
        "name = 'Smith'",
        "city LIKE 'San%' OR city LIKE 'Los%' OR city LIKE 'New%' OR city LIKE 'Las%' OR city LIKE 'Fort%'",
        "age > 30"};
    collected.clear();
    ASSERT_EQ(rzh_list_where(m.module, conditions, 3, collect, nullptr), RZH_OK);
    const std::vector<std::string> expected = {
        "WHERE clause (4 lines):",
        "WHERE name = 'Smith'",
        "  and city LIKE 'San%' OR city LIKE 'Los%' OR city LIKE 'New%' OR city LIKE",
        "      'Las%' OR city LIKE 'Fort%'",
        "  and age > 30",
    };
    EXPECT_EQ(collected, expected);

    collected.clear();
    ASSERT_EQ(rzh_list_where(m.module, nullptr, 0, collect, nullptr), RZH_OK);
    EXPECT_EQ(collected, (std::vector<std::string>{"WHERE clause (0 lines):"}));
}

// A condition of 2 MB without a blank is cut at the width, line by line,
// and loses nothing; one with blanks is cut at them.
TEST(RuntimeListing, AVeryLongConditionIsCutWithoutLosingAByte) {
    module_handle m;
    std::string unbroken(2 << 20, 'x');
    for (size_t i = 0; i < unbroken.size(); i++) unbroken[i] = static_cast<char>('a' + i % 26);
    std::string spaced = unbroken;
    for (size_t i = 39; i < spaced.size(); i += 40) spaced[i] = ' ';
    for (const std::string *condition : {&unbroken, &spaced}) {
        const char *const conditions[] = {condition->c_str()};
        collected.clear();
        ASSERT_EQ(rzh_list_where(m.module, conditions, 1, collect, nullptr), RZH_OK);
        ASSERT_GT(collected.size(), 2u);
        EXPECT_EQ(collected[0], "WHERE clause (" + std::to_string(collected.size() - 1) + " lines):");
        std::string joined;
        size_t longest = 0;
        for (size_t i = 1; i < collected.size(); i++) {
            const std::string &line = collected[i];
            EXPECT_EQ(line.substr(0, 6), i == 1 ? "WHERE " : "      ") << i;
            longest = std::max(longest, line.size());
            if (condition == &spaced && i > 1) joined += ' ';
            joined += line.substr(6);
        }
        EXPECT_EQ(joined, *condition);
        EXPECT_LE(longest, 80u);
    }
}

struct tree_handle {
    rzh_tree *tree = nullptr;
    tree_handle() { EXPECT_EQ(rzh_tree_create(&tree), RZH_OK); }
    ~tree_handle() { rzh_tree_destroy(tree); }
};

TEST(RuntimeDump, TreePrintsAsTheModulesDiagram) {
    module_handle m;
    tree_handle t;
    rzh_node *sounds = rzh_tree_operator(
        t.tree, 47, 2,
        std::vector<rzh_node *>{rzh_tree_name(t.tree, RZH_LEAF_NAME, 3, "name", 4),
                                rzh_tree_text(t.tree, 4, "Smith", 5)}.data(), 2);
    rzh_node *like = rzh_tree_operator(
        t.tree, 45, 6,
        std::vector<rzh_node *>{rzh_tree_name(t.tree, RZH_LEAF_NAME, 7, "city", 4),
                                rzh_tree_text(t.tree, 8, "San%", 4)}.data(), 2);
    rzh_node *negated = rzh_tree_operator(t.tree, 38, 5, &like, 1);
    rzh_node *both[] = {sounds, negated};
    rzh_node *root = rzh_tree_operator(t.tree, 37, 1, both, 2);
    pool_handle p;
    collected.clear();
    ASSERT_EQ(rzh_dump_tree(m.module, p.pool, t.tree, root, collect, nullptr), RZH_OK);
    const std::vector<std::string> expected = {
        "   3                      /-VAR----(name)",
        "   2            /-SOUNDS-|",
        "   4           |          \\-STR----('Smith')",
        "   1  --OR-----|",
        "   7           |                    /-VAR----(city)",
        "   6           |          /-LIKE---|",
        "   8           |         |          \\-STR----('San%')",
        "   5            \\-NOT----|",
    };
    EXPECT_EQ(collected, expected);
    EXPECT_EQ(rzh_pool_live_blocks(p.pool), 0);
}

// The kinds the runtime names keep their names; a host's own are asked of
// the dump's kind_name, with the call's user pointer, and one it has no
// name for, or any host kind in a dump without kind_name, prints with none.
std::vector<int32_t> asked_kinds;
const char *name_host_kinds(void *user, int32_t kind) {
    EXPECT_EQ(user, &asked_kinds);
    asked_kinds.push_back(kind);
    return kind == RZH_KIND_HOST_FIRST ? "MINE" : kind == RZH_KIND_HOST_FIRST + 1 ? "TOOLONGNAME" : nullptr;
}

TEST(RuntimeDump, AHostsOwnKindsAreNamedByTheDumpsKindName) {
    module_handle m;
    tree_handle t;
    rzh_node *leaf = rzh_tree_text(t.tree, 4, "x", 1);
    rzh_node *unnamed = rzh_tree_operator(t.tree, RZH_KIND_HOST_FIRST + 2, 3, &leaf, 1);
    rzh_node *truncated = rzh_tree_operator(t.tree, RZH_KIND_HOST_FIRST + 1, 2, &unnamed, 1);
    rzh_node *negated = rzh_tree_operator(t.tree, RZH_KIND_NOT, 5, &leaf, 1);
    rzh_node *both[] = {truncated, negated};
    rzh_node *root = rzh_tree_operator(t.tree, RZH_KIND_HOST_FIRST, 1, both, 2);
    pool_handle p;
    collected.clear();
    asked_kinds.clear();
    ASSERT_EQ(rzh_dump_tree_named(m.module, p.pool, t.tree, root, name_host_kinds, collect, &asked_kinds), RZH_OK);
    const std::vector<std::string> named = {
        "   4                                /-STR----('x')",
        "   3                      /--------|",
        "   2            /-TOOLONG|",
        "   1  --MINE---|",
        "   4           |          /-STR----('x')",
        "   5            \\-NOT----|",
    };
    EXPECT_EQ(collected, named);
    std::sort(asked_kinds.begin(), asked_kinds.end());
    const std::vector<int32_t> host_kinds = {RZH_KIND_HOST_FIRST, RZH_KIND_HOST_FIRST + 1, RZH_KIND_HOST_FIRST + 2};
    EXPECT_EQ(asked_kinds, host_kinds);

    collected.clear();
    ASSERT_EQ(rzh_dump_tree(m.module, p.pool, t.tree, root, collect, nullptr), RZH_OK);
    ASSERT_EQ(collected.size(), named.size());
    EXPECT_EQ(collected[3], "   1  ---------|");
    EXPECT_EQ(collected[5], named[5]);
}

TEST(RuntimeDump, ChildrenPastTheInlineOnesComeFromTheTree) {
    module_handle m;
    tree_handle t;
    std::vector<rzh_node *> children;
    for (int16_t i = 0; i < 17; i++) children.push_back(rzh_tree_number(t.tree, int16_t(i + 2), i, 0));
    rzh_node *root = rzh_tree_operator(t.tree, 36, 1, children.data(), 17);
    pool_handle p;
    for (const bool with_tree : {true, false}) {
        collected.clear();
        ASSERT_EQ(rzh_dump_tree(m.module, p.pool, with_tree ? t.tree : nullptr, root, collect, nullptr),
                  RZH_OK);
        ASSERT_EQ(collected.size(), 18u);
        const std::string last_two = collected[16] + "\n" + collected[17];
        if (with_tree) {
            EXPECT_NE(collected[16].find("  17 ") , std::string::npos) << last_two;
            EXPECT_NE(collected[17].find("(16)"), std::string::npos) << last_two;
        } else {
            EXPECT_NE(collected[16].find("-empty-"), std::string::npos) << last_two;
            EXPECT_NE(collected[17].find("-empty-"), std::string::npos) << last_two;
        }
    }
}

TEST(RuntimeDump, RefusedBufferPrintsNothing) {
    module_handle m;
    tree_handle t;
    pool_handle p;
    rzh_pool_set_limit(p.pool, 100);
    collected.clear();
    EXPECT_EQ(rzh_dump_tree(m.module, p.pool, t.tree, rzh_tree_number(t.tree, 1, 5, 0), collect, nullptr),
              RZH_ERROR_NO_MEMORY);
    EXPECT_TRUE(collected.empty());
}

TEST(RuntimeDump, ANodeThatCouldNotBeMadeIsTheTreesResult) {
    module_handle m;
    pool_handle p;
    EXPECT_EQ(rzh_tree_create(nullptr), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_tree_result(nullptr), RZH_ERROR_ARGUMENT);
    EXPECT_EQ(rzh_tree_leaf(nullptr, RZH_LEAF_NAME, 1), nullptr);
    tree_handle t;
    rzh_node *leaf = rzh_tree_number(t.tree, 2, 5, 0);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(rzh_tree_result(t.tree), RZH_OK);
    // A negative count, and children missing for a positive one.
    EXPECT_EQ(rzh_tree_operator(t.tree, RZH_KIND_NOT, 1, &leaf, -1), nullptr);
    EXPECT_EQ(rzh_tree_operator(t.tree, RZH_KIND_NOT, 1, nullptr, 1), nullptr);
    EXPECT_EQ(rzh_tree_result(t.tree), RZH_ERROR_ARGUMENT);
    // Later nodes are made, but the tree keeps its first failure and the
    // dump answers it without printing half a diagram.
    rzh_node *root = rzh_tree_operator(t.tree, RZH_KIND_NOT, 1, &leaf, 1);
    ASSERT_NE(root, nullptr);
    collected.clear();
    EXPECT_EQ(rzh_dump_tree(m.module, p.pool, t.tree, root, collect, nullptr), RZH_ERROR_ARGUMENT);
    EXPECT_TRUE(collected.empty());
    EXPECT_STRNE(rzh_thread_message(), "");
}

// ---- Fatal errors -----------------------------------------------------------------

thread_local std::jmp_buf on_fatal;
thread_local uint32_t fatal_code;

void jump_back(void *, uint32_t code) {
    fatal_code = code;
    std::longjmp(on_fatal, 1);
}

// One LIKE call that may end in the handler; true when it did.
bool like_interrupted(const rzh_module *module, rzh_pool *pool, void **slot) {
    int matched = 0;
    if (setjmp(on_fatal)) return true;
    rzh_like(module, pool, "San Francisco", 13, "S%n%F%", 6, nullptr, 0, RZH_LIKE_MODE_CACHED, slot,
             &matched);
    return false;
}

TEST(RuntimeFatal, HandlerJumpsBackAtEveryRefusedBlock) {
    module_handle m;
    rzh_set_fatal_handler(jump_back, nullptr);
    int interrupted = 0;
    for (int64_t limit = 1; limit < 4096; limit++) {
        rzh_pool *pool = nullptr;
        ASSERT_EQ(rzh_pool_create(&pool), RZH_OK);
        rzh_pool_set_limit(pool, limit);
        void *slot = nullptr;
        fatal_code = 0;
        const bool was_interrupted = like_interrupted(m.module, pool, &slot);
        rzh_pool_destroy(pool);
        if (!was_interrupted) break;
        interrupted++;
        EXPECT_TRUE(fatal_code == RZH_FATAL_NO_MEMORY || fatal_code == RZH_FATAL_NO_SEGMENT) << fatal_code;
        EXPECT_EQ(rzh::current_call(), nullptr);
    }
    rzh_set_fatal_handler(nullptr, nullptr);
    EXPECT_GT(interrupted, 3);
    // The thread goes on as if nothing happened.
    collected.clear();
    const char *const condition[] = {"a = 1"};
    ASSERT_EQ(rzh_list_where(m.module, condition, 1, collect, nullptr), RZH_OK);
    EXPECT_EQ(collected, (std::vector<std::string>{"WHERE clause (1 line):", "WHERE a = 1"}));
}

void returns_anyway(void *, uint32_t) {}

TEST(RuntimeFatal, ASiteRowThatCannotGrowItsBufferGoesToTheHandler) {
    module_handle m;
    rzh_pool *pool = nullptr;
    ASSERT_EQ(rzh_pool_create(&pool), RZH_OK);
    rzh_like_site *site = nullptr;
    ASSERT_EQ(rzh_like_site_create(m.module, pool, "%z", 2, nullptr, 0, &site), RZH_OK);
    int matched = -1;
    ASSERT_EQ(rzh_like_site_match(site, "abz", 3, &matched), RZH_OK);
    rzh_pool_set_limit(pool, rzh_pool_live_bytes(pool) + 64);
    const std::string subject(4096, 'z');
    rzh_set_fatal_handler(jump_back, nullptr);
    fatal_code = 0;
    if (!setjmp(on_fatal)) rzh_like_site_match(site, subject.data(), 4096, &matched);
    rzh_set_fatal_handler(nullptr, nullptr);
    EXPECT_EQ(fatal_code, RZH_FATAL_NO_MEMORY);
    EXPECT_EQ(rzh::current_call(), nullptr);
    rzh_pool_destroy(pool);             // and the site with it
}

// A slot filled from one pool and released through another.
void release_through_another_pool(const rzh_module *module, rzh_pool *filled, rzh_pool *other) {
    void *slot = nullptr;
    int matched = 0;
    rzh_like(module, filled, "abc", 3, "a%c", 3, nullptr, 0, RZH_LIKE_MODE_CACHED, &slot, &matched);
    rzh_like(module, other, "", 0, "", 0, nullptr, 0, RZH_LIKE_MODE_RELEASE, &slot, &matched);
}

TEST(RuntimeFatal, ASlotReleasedThroughAnotherPoolGoesToTheHandler) {
    module_handle m;
    pool_handle filled, other;
    rzh_set_fatal_handler(jump_back, nullptr);
    fatal_code = 0;
    if (!setjmp(on_fatal)) release_through_another_pool(m.module, filled.pool, other.pool);
    rzh_set_fatal_handler(nullptr, nullptr);
    EXPECT_EQ(fatal_code, RZH_FATAL_FOREIGN_BLOCK);
    EXPECT_NE(std::string(rzh_thread_message()).find("another pool"), std::string::npos);
    EXPECT_EQ(rzh::current_call(), nullptr);
}

// ---- LIKE rows started from a line callback ----------------------------------

// A row a listing's callback starts is a row as any other: its escape
// error is reported, and a fatal error in it leaves the listing going.
struct nested_rows {
    const rzh_module *module;
    std::vector<rzh_result> results;
    std::vector<std::string> lines;
    int interrupted = 0;
};

void line_with_rows(void *user, const char *text, size_t length) {
    auto *n = static_cast<nested_rows *>(user);
    n->lines.emplace_back(text, length);
    int matched = -1;
    n->results.push_back(rzh_like(n->module, nullptr, "x", 1, "a#b", 3, "#", 1, LIKE_MODE_CACHED, nullptr,
                                  &matched));
    rzh_pool *pool = nullptr;
    ASSERT_EQ(rzh_pool_create(&pool), RZH_OK);
    rzh_pool_set_limit(pool, 16);
    void *slot = nullptr;
    n->interrupted += like_interrupted(n->module, pool, &slot);
    rzh_pool_destroy(pool);
}

TEST(RuntimeFatal, ARowInALineCallbackIsARow) {
    module_handle m;
    nested_rows n{m.module, {}, {}};
    rzh_set_fatal_handler(jump_back, nullptr);
    const char *const conditions[] = {"a = 1", "b = 2"};
    EXPECT_EQ(rzh_list_where(m.module, conditions, 2, line_with_rows, &n), RZH_OK);
    rzh_set_fatal_handler(nullptr, nullptr);
    EXPECT_EQ(n.lines, (std::vector<std::string>{"WHERE clause (2 lines):", "WHERE a = 1", "  and b = 2"}));
    EXPECT_EQ(n.results, std::vector<rzh_result>(3, RZH_ERROR_ESCAPE_SEQUENCE));
    EXPECT_EQ(n.interrupted, 3);
    EXPECT_EQ(rzh::current_call(), nullptr);
}

// ---- Misused LIKE sites ---------------------------------------------------------

// A site of a module opened for it, in a pool of its own or the shared
// one; an end that takes the module or the pool sets it to null.
struct site_scene {
    rzh_module *module = nullptr;
    rzh_pool *pool = nullptr;
    rzh_like_site *site = nullptr;
    explicit site_scene(bool shared) {
        EXPECT_EQ(rzh_module_open(RURAZIZ_MODULE_PATH, &module), RZH_OK);
        EXPECT_EQ(rzh_pool_create(&pool), RZH_OK);
        EXPECT_EQ(rzh_like_site_create(module, shared ? nullptr : pool, "%z", 2, nullptr, 0, &site), RZH_OK);
        int matched = -1;
        EXPECT_EQ(rzh_like_site_match(site, "abz", 3, &matched), RZH_OK);
        EXPECT_EQ(matched, 1);
    }
    ~site_scene() {
        rzh_pool_destroy(pool);
        rzh_module_close(module);
    }
};

void destroy_site(site_scene &s) { EXPECT_EQ(rzh_like_site_destroy(s.site), RZH_OK); }
void destroy_pool(site_scene &s) { rzh_pool_destroy(std::exchange(s.pool, nullptr)); }
// The last close; the path opened again does not bring the site back.
void close_module(site_scene &s) {
    EXPECT_EQ(rzh_module_close(s.module), RZH_OK);
    EXPECT_EQ(rzh_module_open(RURAZIZ_MODULE_PATH, &s.module), RZH_OK);
}
// A row cut short by a fatal error leaves the site busy.
void interrupt_a_row(site_scene &s) {
    rzh_pool_set_limit(s.pool, rzh_pool_live_bytes(s.pool) + 64);
    const std::string subject(4096, 'z');
    int matched = -1;
    rzh_set_fatal_handler(jump_back, nullptr);
    fatal_code = 0;
    if (!setjmp(on_fatal)) rzh_like_site_match(s.site, subject.data(), 4096, &matched);
    rzh_set_fatal_handler(nullptr, nullptr);
    EXPECT_EQ(fatal_code, RZ_FATAL_NO_MEMORY);
}

void expect_misuse(rzh_result result, const char *reason) {
    EXPECT_EQ(result, RZH_ERROR_MISUSE);
    EXPECT_NE(std::string(rzh_thread_message()).find(reason), std::string::npos) << rzh_thread_message();
    EXPECT_EQ(rzh_thread_status(), 0);
}

TEST(RuntimeLikeSiteMisuse, EveryUseAfterItsEndIsAMisuseWithTheReason) {
    struct ending {
        const char *name;
        bool shared;
        void (*end)(site_scene &);
        const char *reason;
    };
    const ending endings[] = {
        {"destroyed",             false, destroy_site,    "destroyed already"},
        {"destroyed, shared pool", true, destroy_site,    "destroyed already"},
        {"its pool destroyed",    false, destroy_pool,    "went with its pool"},
        {"its module closed",     false, close_module,    "module was closed"},
        {"module closed, shared",  true, close_module,    "module was closed"},
        {"a row interrupted",     false, interrupt_a_row, "in use"},
    };
    for (const ending &e : endings) {
        SCOPED_TRACE(e.name);
        site_scene s(e.shared);
        e.end(s);
        // A match, a destroy, and a match again: each refused, none read freed memory.
        for (int round = 0; round < 2; round++) {
            int matched = -1;
            expect_misuse(rzh_like_site_match(s.site, "abz", 3, &matched), e.reason);
            EXPECT_EQ(matched, 0);
            expect_misuse(rzh_like_site_destroy(s.site), e.reason);
        }
    }
    EXPECT_STRNE(rzh_result_text(RZH_ERROR_MISUSE), rzh_result_text(static_cast<rzh_result>(99)));
}

TEST(RuntimeLikeSiteMisuse, APoolEndsEverySiteInItAndOnlyThose) {
    module_handle m;
    pool_handle kept;
    rzh_pool *pool = nullptr;
    ASSERT_EQ(rzh_pool_create(&pool), RZH_OK);
    const char *const patterns[] = {"a%", "%b", "_c", "d"};
    std::vector<rzh_like_site *> gone, staying;
    for (const char *pattern : patterns) {
        for (auto *sites : {&gone, &staying}) {
            rzh_like_site *site = nullptr;
            ASSERT_EQ(rzh_like_site_create(m.module, sites == &gone ? pool : kept.pool, pattern, length(pattern),
                                           nullptr, 0, &site), RZH_OK);
            sites->push_back(site);
        }
    }
    ASSERT_EQ(rzh_like_site_destroy(gone[1]), RZH_OK);   // one out of the middle of the list first
    rzh_pool_destroy(pool);
    for (size_t i = 0; i < gone.size(); i++) {
        int matched = -1;
        expect_misuse(rzh_like_site_match(gone[i], "abcd", 4, &matched), i == 1 ? "destroyed" : "with its pool");
        EXPECT_EQ(matched, 0);
    }
    for (size_t i = 0; i < staying.size(); i++) {
        int matched = -1;
        EXPECT_EQ(rzh_like_site_match(staying[i], patterns[i], 2, &matched), RZH_OK);
        EXPECT_EQ(matched, i != 3);     // "d" against "d" + nothing more
        EXPECT_EQ(rzh_like_site_destroy(staying[i]), RZH_OK);
    }
    EXPECT_EQ(rzh_pool_live_blocks(kept.pool), 0);
}

// The header's promise: an ended site's record serves no new site until
// 256 others have ended after it.
TEST(RuntimeLikeSiteMisuse, AnEndedSitesRecordIsNotReusedSoon) {
    module_handle m;
    pool_handle p;
    rzh_like_site *ended = nullptr;
    ASSERT_EQ(rzh_like_site_create(m.module, p.pool, "a%", 2, nullptr, 0, &ended), RZH_OK);
    ASSERT_EQ(rzh_like_site_destroy(ended), RZH_OK);
    for (int i = 0; i < 256; i++) {
        rzh_like_site *site = nullptr;
        ASSERT_EQ(rzh_like_site_create(m.module, p.pool, "b%", 2, nullptr, 0, &site), RZH_OK);
        ASSERT_NE(site, ended) << "after " << i;
        ASSERT_EQ(rzh_like_site_destroy(site), RZH_OK);
    }
    int matched = -1;
    expect_misuse(rzh_like_site_match(ended, "ab", 2, &matched), "destroyed already");
}

TEST(RuntimeFatalDeath, ASlotReleasedThroughAnotherPoolSaysSo) {
#ifndef RURAZIZ_NO_SELF_EXEC
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    EXPECT_DEATH(
        {
            module_handle m;
            pool_handle filled;
            pool_handle other;
            release_through_another_pool(m.module, filled.pool, other.pool);
        },
        "fatal error, code 0x52480001: a block was released into a pool that did not give it");
}

TEST(RuntimeFatalDeath, DefaultAndReturningHandlersAbortWithTheCode) {
#ifndef RURAZIZ_NO_SELF_EXEC
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    for (const rzh_fatal_fn handler : {rzh_fatal_fn{nullptr}, rzh_fatal_fn{returns_anyway}}) {
        EXPECT_DEATH(
            {
                module_handle m;
                rzh_set_fatal_handler(handler, nullptr);
                pool_handle p;
                rzh_pool_set_limit(p.pool, 1);
                int matched = 0;
                rzh_like(m.module, p.pool, "a", 1, "a", 1, nullptr, 0, RZH_LIKE_MODE_TRANSIENT, nullptr,
                         &matched);
            },
            "fatal error in the module, code 0x3F8");
    }
}

}  // namespace
