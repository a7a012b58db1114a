// The LIKE operator against the engines a user would pick instead and
// against its floor, interleaved: each iteration of a benchmark is one
// round in which every contender makes one timed pass over the set, in an
// order that turns by one each round, so that no contender always runs on
// a cache or a clock left warm (or cold) by the same neighbour. The
// counters are the median over the rounds of each contender's nanoseconds
// per subject, and its heap allocations per call.
//
// Every contender is first checked to give the module's answer for every
// subject; one that does not is not timed and is named in the label.
//
// Sets: every kind of subject in a size that fits in a second-level cache
// and one that does not. Then the pathological pattern, and the reusing
// call on 1, 2, 4 and 8 threads, each with its own pool and slot.

#include "bench/heap_count.h"
#include "bench/like_contenders.h"
#include "bench/median.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::contender;
using bench::subject_set;
using bench::workload;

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

// Prepares c and checks its answers; the reason it is not timed, or "".
std::string check(contender &c, const workload &w, const subject_set &set,
                  const std::vector<int64_t> &expected, bool guard) {
    if (guard && !finishes_within([&] { c.prepare(w, set); c.answer(0); }, 2))
        return "over 2 s for one subject";
    if (!c.prepare(w, set)) return "pattern not accepted";
    if (!c.answers_like()) return "";
    size_t wrong = 0;
    for (size_t i = 0; i < set.size(); i++) wrong += c.answer(i) != expected[i];
    return wrong ? std::to_string(wrong) + " answers differ from ruraziz" : "";
}

struct measured {
    std::vector<double> ns_per_subject;     // one per round
    uint64_t allocations = 0;               // over every timed pass
    uint64_t calls = 0;
};

// A small set is passed over several times in one timed section, so that
// a section is long against the clock's own cost.
constexpr size_t calls_per_section = 2000;

void timed_pass(contender &c, size_t subjects, measured *m) {
    const size_t passes = std::max<size_t>(1, calls_per_section / subjects);
    const uint64_t allocations_before = bench::heap_allocations();
    const auto start = std::chrono::steady_clock::now();
    for (size_t p = 0; p < passes; p++) benchmark::DoNotOptimize(c.pass());
    const auto stop = std::chrono::steady_clock::now();
    m->allocations += bench::heap_allocations() - allocations_before;
    m->calls += subjects * passes;
    m->ns_per_subject.push_back(std::chrono::duration<double, std::nano>(stop - start).count() /
                                static_cast<double>(subjects * passes));
}

void interleaved(benchmark::State &state, const workload &w, const subject_set &set, bool guard) {
    const bench_pool pool;
    auto all = bench::all_contenders(pool.pool);
    all[0]->prepare(w, set);            // the reusing call gives the answers
    std::vector<int64_t> expected(set.size());
    for (size_t i = 0; i < set.size(); i++) expected[i] = all[0]->answer(i);
    all[0]->finish();

    std::vector<std::string> errors;
    std::string label;
    for (auto &c : all) {
        errors.push_back(check(*c, w, set, expected, guard));
        if (!errors.back().empty()) label += std::string(label.empty() ? "" : "; ") + c->name() + ": " + errors.back();
        else c->pass();                 // compiled, buffers grown, code and data warm
    }

    std::vector<measured> results(all.size());
    size_t round = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < all.size(); k++) {
            const size_t index = (k + round) % all.size();
            if (errors[index].empty()) timed_pass(*all[index], set.size(), &results[index]);
        }
        round++;
    }
    for (size_t index = 0; index < all.size(); index++) {
        if (!errors[index].empty()) continue;
        const std::string name = all[index]->name();
        state.counters[name + " ns"] = median(results[index].ns_per_subject);
        state.counters[name + " allocations"] =
            static_cast<double>(results[index].allocations) / static_cast<double>(results[index].calls);
        all[index]->finish();
    }
    state.counters["subjects"] = static_cast<double>(set.size());
    state.counters["set bytes"] = static_cast<double>(set.bytes());
    state.SetLabel(label);
}

// The runtime's reusing call on one thread of several, with the thread's
// own pool and slot; items per second add up over the threads.
void threaded(benchmark::State &state, const workload &w, const subject_set &set) {
    const bench_pool pool;
    bench::runtime_call call(pool.pool);
    call.prepare(w, set);
    call.pass();
    for (auto _ : state) benchmark::DoNotOptimize(call.pass());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * set.size()));
    call.finish();
}

int rounds(size_t subjects) {
    const char *env = std::getenv("RURAZIZ_BENCH_ROUNDS");
    if (env) return std::max(1, std::atoi(env));
    return subjects > 20000 ? 5 : 15;
}

// The sets live as long as the benchmarks that point at them.
std::vector<std::unique_ptr<subject_set>> sets;

const subject_set &keep(subject_set set) {
    sets.push_back(std::make_unique<subject_set>(std::move(set)));
    return *sets.back();
}

void register_sets() {
    for (const bench::set_kind &kind : bench::set_kinds) {
        const std::pair<const char *, size_t> sizes[] = {{"fits L2", kind.cached_count},
                                                         {"beyond L2", kind.large_count}};
        for (const auto &[size_name, count] : sizes) {
            const subject_set &set = keep(kind.make(bench::capped(count)));
            for (size_t k = 0; k < kind.workload_count; k++) {
                const workload &w = kind.workloads[k];
                const std::string name = std::string(kind.name) + "/" + size_name + "/" + w.name;
                benchmark::RegisterBenchmark(name.c_str(), [&w, &set](benchmark::State &s) {
                    interleaved(s, w, set, false);
                })->Iterations(rounds(set.size()))->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

// One subject of a run of 'a', three lengths; each contender gets 2 s for
// one subject before it is timed at all.
const workload pathological = {"pathological '%a%a%a%a%a%a%b'", "%a%a%a%a%a%a%b", 0};

void register_pathological() {
    for (size_t length : {100, 1000, 10000}) {
        subject_set run;
        run.add(std::string(length, 'a'));
        const subject_set &set = keep(std::move(run));
        const std::string name = std::string(pathological.name) + "/" + std::to_string(length);
        benchmark::RegisterBenchmark(name.c_str(), [&set](benchmark::State &s) {
            interleaved(s, pathological, set, true);
        })->Iterations(rounds(1))->Unit(benchmark::kMicrosecond);
    }
}

void register_threads() {
    const struct {
        const bench::set_kind &kind;
        const workload &w;
    } cases[] = {{bench::set_kinds[0], bench::long_workloads[0]},
                 {bench::set_kinds[1], bench::short_workloads[0]}};
    for (const auto &c : cases) {
        const subject_set &set = keep(c.kind.make(bench::capped(c.kind.cached_count)));
        const std::string name = std::string("threads/") + c.kind.name + "/" + c.w.name;
        benchmark::RegisterBenchmark(name.c_str(), [&set, &w = c.w](benchmark::State &s) {
            threaded(s, w, set);
        })->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char **argv) {
    module();
    register_sets();
    register_pathological();
    register_threads();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
