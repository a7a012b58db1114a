// Instructions per LIKE call, for a run under callgrind (bench/count.sh):
// for each workload, the whole reusing call through the loaded module and
// the floor (like_floor.h) in its two parts and in all, and the runtime's
// own calls (rzh_like and a prepared site's row), each a contender of the
// timed benchmark. Every section is
// one callgrind dump named "set/workload/part" covering one pass over the
// set. First the floor is checked to give the module's answer for every
// subject; a workload where it does not stops the program.

#include "bench/like_contenders.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>

namespace {

__attribute__((noinline)) int64_t pass(bench::contender &c) { return c.pass(); }

bool count_workload(const char *set_name, const bench::subject_set &set, const bench::workload &w) {
    const bench_pool own;
    memory_pool *pool = own.object();
    bench::ruraziz_call whole("whole call", LIKE_MODE_CACHED, pool);
    bench::floor_call floor(pool);
    bench::floor_conversion conversion;
    bench::matcher_alone matcher(pool);
    bench::runtime_call through_rzh_like(own.pool);
    bench::site_call through_site(own.pool);
    bench::contender *parts[] = {&whole, &conversion, &matcher, &floor, &through_rzh_like, &through_site};
    const char *part_names[] = {"whole call", "floor conversion", "matcher alone", "floor", "rzh_like",
                                "site"};
    for (bench::contender *c : parts) c->prepare(w, set);
    whole.answer(0);                    // compiles into the slot
    size_t wrong = 0;
    for (size_t i = 0; i < set.size(); i++) {
        const int64_t answer = whole.answer(i);
        wrong += answer != floor.answer(i) || answer != through_rzh_like.answer(i) ||
                 answer != through_site.answer(i);
    }
    bool agreed = wrong == 0;
    if (!agreed)
        std::fprintf(stderr, "%s/%s: the floor or the runtime's calls differ from the module on %zu subjects\n",
                     set_name, w.name, wrong);
    for (size_t k = 0; agreed && k < std::size(parts); k++) {
        pass(*parts[k]);                // warm: buffers grown, code paged in
        const std::string name = std::string(set_name) + "/" + w.name + "/" + part_names[k];
        CALLGRIND_ZERO_STATS;
        pass(*parts[k]);
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    }
    for (bench::contender *c : parts) c->finish();
    return agreed;
}

}  // namespace

int main() {
    module();
    for (const bench::set_kind &kind : bench::set_kinds) {
        const bench::subject_set set = kind.make(bench::capped(kind.cached_count));
        std::printf("%s %zu\n", kind.name, set.size());
        for (size_t k = 0; k < kind.workload_count; k++)
            if (!count_workload(kind.name, set, kind.workloads[k])) return 1;
    }
    return 0;
}
