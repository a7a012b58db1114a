// Instructions per LIKE call, for a run under callgrind (bench/count.sh):
// for each workload, the whole reusing call through the loaded module and
// the floor (like_floor.h) in its two parts and in all. Every section is
// one callgrind dump named "set/workload/part" covering one pass over the
// set. First the floor is checked to give the module's answer for every
// subject; a workload where it does not stops the program.

#include "bench/bench_support.h"
#include "bench/like_floor.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>

namespace {

struct pass_context {
    const bench::subject_set &set;
    const bench::converted_set &converted;
    like_request request;
    like_segment *segments;
    std::vector<uint16_t> buffer;
};

int64_t whole_call(pass_context &c, size_t i) {
    c.request.subject = c.set.data(i);
    c.request.subject_length = c.set.length(i);
    return module()->like_evaluate(&c.request);
}

int64_t floor_conversion(pass_context &c, size_t i) {
    return bench::floor_convert(c.set.data(i), c.set.length(i), c.buffer.data(),
                                static_cast<int32_t>(c.buffer.size()));
}

int64_t matcher_alone(pass_context &c, size_t i) {
    return like_match(c.segments, c.converted.data(i), c.converted.lengths[i]);
}

int64_t floor_call(pass_context &c, size_t i) {
    const int32_t n = bench::floor_convert(c.set.data(i), c.set.length(i), c.buffer.data(),
                                           static_cast<int32_t>(c.buffer.size()));
    return like_match(c.segments, c.buffer.data(), n);
}

struct part {
    const char *name;
    int64_t (*call)(pass_context &, size_t);
};

const part parts[] = {
    {"whole call", whole_call},
    {"floor conversion", floor_conversion},
    {"matcher alone", matcher_alone},
    {"floor", floor_call},
};

__attribute__((noinline)) int64_t pass(const part &p, pass_context &c) {
    int64_t sum = 0;
    for (size_t i = 0; i < c.set.size(); i++) sum += p.call(c, i);
    return sum;
}

bool count_workload(const char *set_name, const bench::subject_set &set,
                    const bench::converted_set &converted, const bench::workload &w) {
    void *slot = nullptr;
    const std::string escape(1, w.escape), pattern = w.pattern, empty;
    like_request request = refhost::make_like_request(
        refhost::the_host().like_pool().object(), empty, pattern,
        refhost::like_escape::of(w.escape ? &escape : nullptr), LIKE_MODE_CACHED, &slot);
    pass_context c{set, converted, request, nullptr, bench::unit_buffer(set)};
    whole_call(c, 0);                   // compiles into the slot
    c.segments = bench::slot_segments(slot);
    size_t wrong = 0;
    for (size_t i = 0; i < set.size(); i++) wrong += whole_call(c, i) != floor_call(c, i);
    if (wrong) {
        std::fprintf(stderr, "%s/%s: the floor differs from the module on %zu subjects\n",
                     set_name, w.name, wrong);
        return false;
    }
    for (const part &p : parts) {
        pass(p, c);                     // warm: buffers grown, code paged in
        const std::string name = std::string(set_name) + "/" + w.name + "/" + p.name;
        CALLGRIND_ZERO_STATS;
        pass(p, c);
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    }
    module()->like_evaluate_args("", 0, "", 0, LIKE_MODE_RELEASE, &slot, nullptr);
    return true;
}

}  // namespace

int main() {
    module();
    for (const bench::set_kind &kind : bench::set_kinds) {
        const bench::subject_set set = kind.make(bench::capped(kind.cached_count));
        const bench::converted_set converted(set);
        std::printf("%s %zu\n", kind.name, set.size());
        for (size_t k = 0; k < kind.workload_count; k++)
            if (!count_workload(kind.name, set, converted, kind.workloads[k])) return 1;
    }
    return 0;
}
