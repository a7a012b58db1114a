// The LIKE operator against the engines a user would pick instead, on one
// set of subjects, in one run. Every contender is first checked to give
// the module's answer for every subject of a workload; a contender that
// does not is reported as an error instead of being timed.

#include "bench/bench_support.h"
#include "bench/translate.h"
#include "host/reference_host.h"

#include <benchmark/benchmark.h>
#define PCRE2_CODE_UNIT_WIDTH 0   // both widths, named by suffix
#include <pcre2.h>
#include <re2/re2.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

size_t subject_count() {
    const char *env = std::getenv("RURAZIZ_BENCH_SUBJECTS");
    return env ? std::strtoul(env, nullptr, 10) : 100000;
}

// Subjects of 8 to 200 bytes: mostly ASCII words, some characters outside
// ASCII, some trailing blanks, and the workloads' texts planted now and then.
std::vector<std::string> make_subjects(size_t count) {
    std::mt19937 random(1234);
    const char *planted[] = {"abc", "needle", "ab", "cd", "xyz", "a%b"};
    const char *wide[] = {"\xC3\xA9", "\xC3\xBC", "\xE4\xB8\xAD", "\xC3\xB1"};
    std::vector<std::string> subjects;
    subjects.reserve(count);
    for (size_t i = 0; i < count; i++) {
        const size_t length = 8 + random() % 193;
        const bool wide_subject = random() % 10 == 0;
        std::string s;
        if (random() % 20 == 0) s = random() % 2 ? "abc" : "a%b";
        while (s.size() < length) {
            const unsigned r = random() % 100;
            if (r < 3) s += planted[random() % std::size(planted)];
            else if (r < 5 && wide_subject) s += wide[random() % std::size(wide)];
            else if (r < 18) s += ' ';
            else s += static_cast<char>('a' + random() % 26);
        }
        if (random() % 20 == 0) s += "xyz";
        if (random() % 10 == 0) s.append(1 + random() % 3, ' ');
        if (random() % 50 == 0) s = "abc";
        subjects.push_back(std::move(s));
    }
    return subjects;
}

const std::vector<std::string> &subjects() {
    static const std::vector<std::string> set = make_subjects(subject_count());
    return set;
}

using refhost::to_units;

std::wstring to_wide(const std::u16string &units) { return {units.begin(), units.end()}; }

std::string trim_blanks(const std::string &s) {
    size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') end--;
    return s.substr(0, end);
}

struct workload {
    const char *name;
    std::string pattern;
    char escape;
};

// One engine: prepared once for a pattern, then asked about subject i.
struct contender {
    const char *name;
    std::function<bool(const workload &, const std::vector<std::string> &)> prepare;
    std::function<int(size_t)> answer;
    std::function<void()> finish;
};

// ---- ruraziz ------------------------------------------------------------

struct ruraziz_state {
    std::string pattern;
    std::string escape;
    void *slot = nullptr;
    int32_t mode = LIKE_MODE_CACHED;
    const std::vector<std::string> *subjects = nullptr;

    int ask(size_t i) {
        const std::string &s = (*subjects)[i];
        like_request r = refhost::make_like_request(
            refhost::the_host().like_pool().object(), s, pattern,
            refhost::like_escape::of(escape.empty() ? nullptr : &escape), mode,
            mode == LIKE_MODE_TRANSIENT ? nullptr : &slot);
        return module()->like_evaluate(&r);
    }
    void release() {
        module()->like_evaluate_args("", 0, "", 0, LIKE_MODE_RELEASE, &slot, nullptr);
    }
};

contender ruraziz_contender(const char *name, int32_t mode) {
    auto state = std::make_shared<ruraziz_state>();
    return {name,
            [state, mode](const workload &w, const std::vector<std::string> &set) {
                state->pattern = w.pattern;
                state->escape = w.escape ? std::string(1, w.escape) : "";
                state->mode = mode;
                state->subjects = &set;
                return true;
            },
            [state](size_t i) { return state->ask(i); }, [state] { state->release(); }};
}

// ---- SQLite GLOB --------------------------------------------------------

contender glob_contender() {
    struct state_t {
        std::string glob;
        std::vector<std::string> trimmed;
    };
    auto state = std::make_shared<state_t>();
    return {"sqlite3_strglob",
            [state](const workload &w, const std::vector<std::string> &set) {
                state->glob = bench::to_glob(bench::tokenize(w.pattern, w.escape));
                state->trimmed.clear();
                for (const std::string &s : set) state->trimmed.push_back(trim_blanks(s));
                return true;
            },
            [state](size_t i) { return sqlite3_strglob(state->glob.c_str(), state->trimmed[i].c_str()) == 0 ? 1 : 0; },
            [state] { state->trimmed = {}; }};
}

// ---- PCRE2 --------------------------------------------------------------

template <int Width>
struct pcre_types;
template <>
struct pcre_types<8> {
    using code = pcre2_code_8;
    using data = pcre2_match_data_8;
    using sptr = PCRE2_SPTR8;
    static code *compile(const std::string &p, uint32_t options, int *err, PCRE2_SIZE *off) {
        return pcre2_compile_8(reinterpret_cast<sptr>(p.data()), p.size(), options, err, off, nullptr);
    }
    static void jit(code *c) { pcre2_jit_compile_8(c, PCRE2_JIT_COMPLETE); }
    static data *match_data(code *c) { return pcre2_match_data_create_from_pattern_8(c, nullptr); }
    static int match(code *c, const std::string &s, data *d) {
        return pcre2_jit_match_8(c, reinterpret_cast<sptr>(s.data()), s.size(), 0, 0, d, nullptr);
    }
    static void free(code *c, data *d) { pcre2_match_data_free_8(d); pcre2_code_free_8(c); }
};
template <>
struct pcre_types<16> {
    using code = pcre2_code_16;
    using data = pcre2_match_data_16;
    using sptr = PCRE2_SPTR16;
    static code *compile(const std::string &p, uint32_t options, int *err, PCRE2_SIZE *off) {
        const std::u16string units = to_units(p);
        return pcre2_compile_16(reinterpret_cast<sptr>(units.data()), units.size(), options, err, off, nullptr);
    }
    static void jit(code *c) { pcre2_jit_compile_16(c, PCRE2_JIT_COMPLETE); }
    static data *match_data(code *c) { return pcre2_match_data_create_from_pattern_16(c, nullptr); }
    static int match(code *c, const std::u16string &s, data *d) {
        return pcre2_jit_match_16(c, reinterpret_cast<sptr>(s.data()), s.size(), 0, 0, d, nullptr);
    }
    static void free(code *c, data *d) { pcre2_match_data_free_16(d); pcre2_code_free_16(c); }
};

template <int Width>
contender pcre_contender(const char *name) {
    using T = pcre_types<Width>;
    struct state_t {
        typename T::code *code = nullptr;
        typename T::data *data = nullptr;
        std::vector<std::u16string> units;
        const std::vector<std::string> *subjects = nullptr;
    };
    auto state = std::make_shared<state_t>();
    return {name,
            [state](const workload &w, const std::vector<std::string> &set) {
                const std::string body = bench::to_regex(bench::tokenize(w.pattern, w.escape), ".*", ".");
                const std::string expression = "(?:" + body + ") *\\z";
                uint32_t options = PCRE2_ANCHORED | PCRE2_DOTALL;
                if (Width == 8) options |= PCRE2_UTF | PCRE2_NO_UTF_CHECK;
                int error = 0;
                PCRE2_SIZE offset = 0;
                state->code = T::compile(expression, options, &error, &offset);
                if (!state->code) return false;
                T::jit(state->code);
                state->data = T::match_data(state->code);
                state->subjects = &set;
                if (Width == 16) {
                    state->units.clear();
                    for (const std::string &s : set) state->units.push_back(to_units(s));
                }
                return true;
            },
            [state](size_t i) {
                int rc;
                if constexpr (Width == 8) rc = T::match(state->code, (*state->subjects)[i], state->data);
                else rc = T::match(state->code, state->units[i], state->data);
                return rc >= 0 ? 1 : rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
            },
            [state] {
                if (state->code) T::free(state->code, state->data);
                state->code = nullptr;
                state->units = {};
            }};
}

// ---- RE2 and std::regex -------------------------------------------------

contender re2_contender() {
    struct state_t {
        std::unique_ptr<re2::RE2> re;
        const std::vector<std::string> *subjects = nullptr;
    };
    auto state = std::make_shared<state_t>();
    return {"RE2",
            [state](const workload &w, const std::vector<std::string> &set) {
                const std::string body = bench::to_regex(bench::tokenize(w.pattern, w.escape), ".*", ".");
                re2::RE2::Options options;
                options.set_dot_nl(true);
                options.set_log_errors(false);
                state->re = std::make_unique<re2::RE2>("(?:" + body + ") *", options);
                state->subjects = &set;
                return state->re->ok();
            },
            [state](size_t i) { return re2::RE2::FullMatch((*state->subjects)[i], *state->re) ? 1 : 0; },
            [state] { state->re.reset(); }};
}

contender std_regex_contender() {
    struct state_t {
        std::wregex re;
        std::vector<std::wstring> wide;
    };
    auto state = std::make_shared<state_t>();
    return {"std::regex",
            [state](const workload &w, const std::vector<std::string> &set) {
                const std::string body =
                    bench::to_regex(bench::tokenize(w.pattern, w.escape), "[\\s\\S]*", "[\\s\\S]");
                state->re = std::wregex(to_wide(to_units("(?:" + body + ") *")));
                state->wide.clear();
                for (const std::string &s : set) state->wide.push_back(to_wide(to_units(s)));
                return true;
            },
            [state](size_t i) { return std::regex_match(state->wide[i], state->re) ? 1 : 0; },
            [state] { state->wide = {}; }};
}

std::vector<contender> contenders() {
    return {ruraziz_contender("ruraziz mode 1", LIKE_MODE_CACHED),
            ruraziz_contender("ruraziz mode 0", LIKE_MODE_TRANSIENT),
            glob_contender(),
            pcre_contender<8>("PCRE2-JIT 8-bit UTF"),
            pcre_contender<16>("PCRE2-JIT 16-bit units"),
            re2_contender(),
            std_regex_contender()};
}

const workload workloads[] = {
    {"exact 'abc'", "abc", 0},          {"prefix 'abc%'", "abc%", 0},
    {"suffix '%xyz'", "%xyz", 0},       {"contains '%needle%'", "%needle%", 0},
    {"two texts '%ab%cd%'", "%ab%cd%", 0}, {"wildcards '_a_b%'", "_a_b%", 0},
    {"escaped 'a#%b%'", "a#%b%", '#'},
};

// The module's answers for a workload, for every contender to agree with.
std::vector<int> reference_answers(const workload &w, const std::vector<std::string> &set) {
    contender c = ruraziz_contender("reference", LIKE_MODE_CACHED);
    c.prepare(w, set);
    std::vector<int> answers(set.size());
    for (size_t i = 0; i < set.size(); i++) answers[i] = c.answer(i);
    c.finish();
    return answers;
}

// Runs work in a child process; false when it takes longer than seconds.
bool finishes_within(const std::function<void()> &work, unsigned seconds) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(seconds);
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void register_workload(const workload &w, const std::vector<std::string> &set, bool guard) {
    const std::vector<int> expected = reference_answers(w, set);
    for (contender &c : contenders()) {
        const std::string name = std::string(w.name) + "/" + c.name;
        std::string error;
        if (guard && !finishes_within([&] { c.prepare(w, set); c.answer(0); }, 2)) {
            error = "over 2 s for one subject";
        } else if (!c.prepare(w, set)) {
            error = "pattern not accepted";
        } else {
            size_t wrong = 0;
            for (size_t i = 0; i < set.size(); i++) wrong += c.answer(i) != expected[i];
            if (wrong) error = std::to_string(wrong) + " answers differ from ruraziz";
            c.finish();
        }
        benchmark::RegisterBenchmark(name.c_str(), [c, w, &set, error](benchmark::State &state) mutable {
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            c.prepare(w, set);
            // The compile and the growth of the unit blocks, before counting.
            for (size_t i = 0; i < set.size(); i++) benchmark::DoNotOptimize(c.answer(i));
            const int64_t allocations_before = refhost::the_host().like_pool().allocations();
            for (auto _ : state)
                for (size_t i = 0; i < set.size(); i++) benchmark::DoNotOptimize(c.answer(i));
            state.counters["subjects"] = static_cast<double>(set.size());
            state.counters["allocations_per_call"] = static_cast<double>(
                refhost::the_host().like_pool().allocations() - allocations_before) /
                static_cast<double>(state.iterations() * set.size());
            c.finish();
        })->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char **argv) {
    module();
    for (const workload &w : workloads) register_workload(w, subjects(), false);
    // The pathological pattern on one subject of a run of 'a', three lengths;
    // each contender gets 2 s for one subject before it is timed at all.
    static std::vector<std::string> names;
    static std::vector<workload> pathological;
    static std::vector<std::vector<std::string>> runs;
    const size_t lengths[] = {100, 1000, 10000};
    names.reserve(3);
    pathological.reserve(3);
    runs.reserve(3);
    for (size_t length : lengths) {
        names.push_back("pathological '%a%a%a%a%a%a%b' " + std::to_string(length));
        pathological.push_back({names.back().c_str(), "%a%a%a%a%a%a%b", 0});
        runs.push_back({std::string(length, 'a')});
        register_workload(pathological.back(), runs.back(), true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
