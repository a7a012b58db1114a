// Eight threads use one loaded module at once, each with its own pools,
// slots, LIKE sites (in its own pool and in the shared one) and fatal
// handler: every answer, status and message must be what the same work
// gives on one thread. Run under ThreadSanitizer by the
// tsan preset, where any race is a failure.
//
// Then 32 threads break the rule on purpose, all matching through one
// site: the runtime must refuse every row that finds another on it.

#include <ruraziz/host.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int thread_count = 8;
constexpr int rounds = 40;

struct like_case {
    const char *subject;
    const char *pattern;
    const char *escape;
};

const like_case like_cases[] = {
    {"San Francisco", "San%",   nullptr},
    {"Boston",        "San%",   nullptr},
    {"a%b",           "a#%b",   "#"},
    {"axb",           "a#%b",   "#"},
    {"abc  ",         "a_c",    nullptr},
    {"\xC3\xA9t\xC3\xA9", "_t_", nullptr},
    {"x",             "a#",     "#"},       // escape before nothing
    {"x",             "a#b",    "#"},       // escape before an ordinary character
    {"x",             "a",      "##"},      // escape of two characters
    {"Mississippi",   "%s%s%s%", nullptr},
};
constexpr size_t like_case_count = sizeof like_cases / sizeof like_cases[0];

const char *const sound_pairs[][2] = {
    {"Robert", "Rupert"}, {"Ashcraft", "Ashcroft"}, {"Lee", "Lloyd"}, {"Tymczak", "Tymczuk"},
};

const char *const conditions[] = {"name =* 'Smith'", "city like 'San%' or city like 'Los%'",
                                  "age > 30"};

int32_t length(const char *text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

void append_line(void *user, const char *text, size_t size) {
    static_cast<std::string *>(user)->append(text, size).push_back('\n');
}

// One thread's work: its transcript is every answer it saw, in order.
class workload {
public:
    workload(const rzh_module *module, int rotation) : module_(module), rotation_(rotation) {}

    std::string run() {
        rzh_pool *pool = nullptr;
        if (rzh_pool_create(&pool) != RZH_OK) return "no pool";
        std::vector<void *> slots(like_case_count, nullptr);
        std::vector<void *> shared_slots(like_case_count, nullptr);
        for (int round = 0; round < rounds; round++) {
            like_round(pool, &slots, &shared_slots);
            site_round(pool);
            site_round(nullptr);
            sounds_round();
            if (round % 8 == 0) listing_and_dump(pool);
        }
        release_all(pool, &slots);
        release_all(nullptr, &shared_slots);
        out_ += "live blocks " + std::to_string(rzh_pool_live_blocks(pool)) + "\n";
        rzh_pool_destroy(pool);
        fatal_round();
        return out_;
    }

private:
    const like_case &case_at(size_t i) const {
        return like_cases[(i + static_cast<size_t>(rotation_)) % like_case_count];
    }

    void like_call(rzh_pool *pool, const like_case &c, int32_t mode, void **slot) {
        int matched = -1;
        const rzh_result r = rzh_like(module_, pool, c.subject, length(c.subject), c.pattern,
                                      length(c.pattern), c.escape, length(c.escape), mode, slot,
                                      &matched);
        out_ += std::string(c.subject) + "|" + c.pattern + "|" + std::to_string(mode) + " -> " +
                std::to_string(r) + " " + std::to_string(matched) + " " +
                std::to_string(rzh_thread_status()) + " " + rzh_thread_message() + "\n";
    }

    void like_round(rzh_pool *pool, std::vector<void *> *slots, std::vector<void *> *shared) {
        const int32_t modes[] = {RZH_LIKE_MODE_TRANSIENT, RZH_LIKE_MODE_CACHED, RZH_LIKE_MODE_RECOMPILE,
                                 RZH_LIKE_MODE_PREPARE, RZH_LIKE_MODE_CACHED};
        for (size_t i = 0; i < like_case_count; i++) {
            const like_case &c = case_at(i);
            const size_t kept = (i + static_cast<size_t>(rotation_)) % like_case_count;
            for (int32_t mode : modes) like_call(pool, c, mode, &(*slots)[kept]);
            like_call(nullptr, c, RZH_LIKE_MODE_CACHED, &(*shared)[kept]);
            like_call(nullptr, c, RZH_LIKE_MODE_TRANSIENT, nullptr);
        }
    }

    // A site per case, each matched against every case's subject.
    void site_round(rzh_pool *pool) {
        for (size_t i = 0; i < like_case_count; i++) {
            const like_case &c = case_at(i);
            rzh_like_site *site = nullptr;
            const rzh_result made = rzh_like_site_create(module_, pool, c.pattern, length(c.pattern),
                                                         c.escape, length(c.escape), &site);
            out_ += std::string("site ") + c.pattern + " -> " + std::to_string(made) + " " +
                    std::to_string(rzh_thread_status()) + " " + rzh_thread_message() + "\n";
            if (!site) continue;
            for (size_t k = 0; k < like_case_count; k++) {
                const char *subject = case_at(k).subject;
                int matched = -1;
                const rzh_result r = rzh_like_site_match(site, subject, length(subject), &matched);
                out_ += std::string(subject) + " " + std::to_string(r) + " " + std::to_string(matched) + "\n";
            }
            rzh_like_site_destroy(site);
        }
    }

    void sounds_round() {
        for (const auto &pair : sound_pairs) {
            int alike = -1;
            rzh_sounds_like(module_, pair[0], length(pair[0]), pair[1], length(pair[1]), &alike);
            out_ += std::string(pair[0]) + "=*" + pair[1] + " " + std::to_string(alike) + "\n";
        }
    }

    void listing_and_dump(rzh_pool *pool) {
        out_ += "listing " + std::to_string(rzh_list_where(module_, conditions, 3, append_line, &out_)) + "\n";
        rzh_tree *tree = nullptr;
        out_ += "tree " + std::to_string(rzh_tree_create(&tree)) + "\n";
        std::vector<rzh_node *> children;
        for (int16_t i = 0; i < 18; i++)
            children.push_back(rzh_tree_text(tree, static_cast<int16_t>(i + 2), conditions[i % 3],
                                             std::strlen(conditions[i % 3])));
        rzh_node *root = rzh_tree_operator(tree, 37, 1, children.data(), 18);
        out_ += "dump " + std::to_string(rzh_dump_tree(module_, pool, tree, root, append_line, &out_)) + "\n";
        rzh_tree_destroy(tree);
    }

    void release_all(rzh_pool *pool, std::vector<void *> *slots) {
        for (void *&slot : *slots) {
            int matched = 0;
            rzh_like(module_, pool, "", 0, "", 0, nullptr, 0, RZH_LIKE_MODE_RELEASE, &slot, &matched);
            out_ += slot ? "slot kept\n" : "slot released\n";
        }
    }

    // A pool too small for any pattern: this thread's own handler gets the
    // code and jumps back here.
    static void jump_back(void *user, uint32_t code) {
        auto *self = static_cast<workload *>(user);
        self->fatal_code_ = code;
        std::longjmp(self->on_fatal_, 1);
    }

    void fatal_round() {
        rzh_pool *pool = nullptr;
        rzh_pool_create(&pool);
        rzh_pool_set_limit(pool, 16);
        rzh_set_fatal_handler(jump_back, this);
        fatal_code_ = 0;
        if (setjmp(on_fatal_) == 0) {
            int matched = 0;
            rzh_like(module_, pool, "abc", 3, "a%", 2, nullptr, 0, RZH_LIKE_MODE_CACHED, &fatal_slot_, &matched);
            out_ += "no fatal error\n";
        }
        rzh_set_fatal_handler(nullptr, nullptr);
        rzh_pool_destroy(pool);
        fatal_slot_ = nullptr;
        out_ += "fatal " + std::to_string(fatal_code_) + "\n";
    }

    const rzh_module *module_;
    int rotation_;
    std::string out_;
    std::jmp_buf on_fatal_;
    uint32_t fatal_code_ = 0;
    void *fatal_slot_ = nullptr;
};

std::string run_opening_its_own(int rotation) {
    rzh_module *module = nullptr;
    if (rzh_module_open(RURAZIZ_MODULE_PATH, &module) != RZH_OK) return rzh_thread_message();
    std::string transcript = workload(module, rotation).run();
    rzh_module_close(module);
    return transcript;
}

TEST(RuntimeThreads, EightThreadsGiveTheOneThreadAnswers) {
    rzh_module *held = nullptr;         // keeps the load while threads come and go
    ASSERT_EQ(rzh_module_open(RURAZIZ_MODULE_PATH, &held), RZH_OK) << rzh_thread_message();

    std::vector<std::string> expected(thread_count);
    for (int i = 0; i < thread_count; i++) expected[i] = run_opening_its_own(i);
    ASSERT_NE(expected[0].find("-> 6 0 -2147364792 LIKE: the escape character"), std::string::npos)
        << "the workload should meet an escape error outside the prepare mode";

    std::vector<std::string> seen(thread_count);
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; i++)
        threads.emplace_back([i, &seen] { seen[i] = run_opening_its_own(i); });
    for (std::thread &t : threads) t.join();

    for (int i = 0; i < thread_count; i++) {
        EXPECT_EQ(seen[i], expected[i]) << "thread " << i;
        EXPECT_NE(seen[i].find("fatal 1016\n"), std::string::npos) << "thread " << i;
        EXPECT_NE(seen[i].find("live blocks 0\n"), std::string::npos) << "thread " << i;
    }
    rzh_module_close(held);
}

// ---- One site, 32 threads at once ----------------------------------------------

struct shared_site_tally {
    std::atomic<int64_t> right{0}, wrong{0}, refused{0}, refused_with_an_answer{0}, other{0};
};

// Rows through the one site, half of them a subject that matches.
void match_through(rzh_like_site *site, int rows, shared_site_tally *tally) {
    const char *const subjects[] = {"abcz", "abcy"};
    for (int i = 0; i < rows; i++) {
        int matched = -1;
        const rzh_result r = rzh_like_site_match(site, subjects[i & 1], 4, &matched);
        if (r == RZH_ERROR_MISUSE) {
            tally->refused++;
            if (matched != 0 || !std::strstr(rzh_thread_message(), "in use")) tally->refused_with_an_answer++;
        } else if (r != RZH_OK) {
            tally->other++;
        } else {
            (matched == ((i & 1) == 0) ? tally->right : tally->wrong)++;
        }
    }
}

// What a site's hold promises: every row either answers rightly or is
// refused as a misuse with no answer, since no two rows on a site
// overlap; many are refused; and the site works again once the threads
// are gone. Under ThreadSanitizer, a row that overlapped another would be
// a race.
TEST(RuntimeThreads, OneSiteUsedByManyThreadsAtOnceRefusesTheRowsThatFindItHeld) {
    rzh_module *module = nullptr;
    ASSERT_EQ(rzh_module_open(RURAZIZ_MODULE_PATH, &module), RZH_OK) << rzh_thread_message();
    rzh_like_site *site = nullptr;
    ASSERT_EQ(rzh_like_site_create(module, nullptr, "a%z", 3, nullptr, 0, &site), RZH_OK);
    int matched = -1;
    ASSERT_EQ(rzh_like_site_match(site, "abcz", 4, &matched), RZH_OK);
    constexpr int threads_at_once = 32;
    constexpr int rows_each = 20000;
    shared_site_tally tally;
    std::vector<std::thread> threads;
    for (int i = 0; i < threads_at_once; i++) threads.emplace_back(match_through, site, rows_each, &tally);
    for (std::thread &t : threads) t.join();

    EXPECT_EQ(tally.right + tally.wrong + tally.refused, int64_t{threads_at_once} * rows_each);
    EXPECT_EQ(tally.other, 0);
    EXPECT_EQ(tally.wrong, 0);
    EXPECT_EQ(tally.refused_with_an_answer, 0);
    EXPECT_GT(tally.refused, 0);
    EXPECT_GT(tally.right, 0);
    for (const char *subject : {"abcz", "abcy"}) {
        ASSERT_EQ(rzh_like_site_match(site, subject, 4, &matched), RZH_OK);
        EXPECT_EQ(matched, subject[3] == 'z');
    }
    EXPECT_EQ(rzh_like_site_destroy(site), RZH_OK);
    rzh_module_close(module);
}

}  // namespace
