// Sounds-like through slot 7 against the same encoding as first written
// (the sounds-like oracle of the tests), and a host service reached through its entry against a direct
// call through a function pointer.

#include "bench/bench_support.h"
#include "recorder/recorder.h"
#include "shell/host_services.h"
#include "tests/support/sounds_like_oracle.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

// Times two pairs of equivalent work: sounds-like through the module's table against an encoding
// compiled here, and a trivial service through host_text_length against a plain function pointer.
// Both sounds-like runs share one fixed list of name pairs, and the local encoding is compared
// with the module on every pair before it is timed. The service run first hands rid_ovad a private
// host vector, so its entry calls need no loaded module.
extern "C" image_information *rid_ovad(host_vector *host, void *module_data);

namespace {

struct name_pair {
    std::string first, second;
};

const std::vector<name_pair> &pairs() {
    static const std::vector<name_pair> set = [] {
        const char *names[] = {"Robert", "Rupert", "Smith", "Smyth", "Ashcraft", "Ashcroft",
                               "Pfister", "Tymczak", "Lee", "Lloyd", "Gauss", "Ghosh",
                               "Van Dyke", "O'Brien", "Okafor", "Nakamura", "  Kowalski",
                               "Ferreira", "Lindqvist", "Moreau"};
        // The fixed seed and a plain remainder, instead of a library distribution, give the same
        // million pairs on every run.
        std::mt19937 random(99);
        std::vector<name_pair> out(1000000);
        for (name_pair &p : out) {
            p.first = names[random() % std::size(names)];
            p.second = names[random() % std::size(names)];
        }
        return out;
    }();
    return set;
}

// The floor: the encoding as first written, step for step (the whole code
// of up to 204 bytes, then four characters compared), with the
// upper-casing of the first character done here instead of by a host call.
int floor_sounds_like(const std::string &a, const std::string &b) {
    return sounds_like_oracle::sounds_like(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                           static_cast<int32_t>(b.size()));
}

void sounds_like_module(benchmark::State &state) {
    const module_vector *m = module();
    const auto &set = pairs();
    for (auto _ : state)
        for (const name_pair &p : set)
            benchmark::DoNotOptimize(m->sounds_like(p.first.data(), static_cast<int32_t>(p.first.size()),
                                                    p.second.data(), static_cast<int32_t>(p.second.size())));
    state.counters["calls"] = static_cast<double>(set.size());
}

void sounds_like_floor(benchmark::State &state) {
    const auto &set = pairs();
    for (const name_pair &p : set)      // the floor must agree with the module
        if (floor_sounds_like(p.first, p.second) !=
            module()->sounds_like(p.first.data(), static_cast<int32_t>(p.first.size()),
                                  p.second.data(), static_cast<int32_t>(p.second.size()))) {
            state.SkipWithError("floor disagrees with the module");
            return;
        }
    for (auto _ : state)
        for (const name_pair &p : set) benchmark::DoNotOptimize(floor_sounds_like(p.first, p.second));
    state.counters["calls"] = static_cast<double>(set.size());
}

// ---- entry against direct call -------------------------------------------

extern "C" int32_t trivial_service(const char *, int32_t length) { return length; }

// Every table entry points at the same slot array, where only slot 22 is filled. The object holds
// pointers into itself, so it must not be copied or moved.
struct own_vector {
    std::vector<host_service_fn> slots;
    host_service_fn *tables[RZ_VECTOR_COUNT];
    uint8_t flags[RZ_VECTOR_COUNT]{};
    host_vector vector{};
    own_vector() : slots(332, nullptr) {
        for (auto &t : tables) t = slots.data();
        slots[22] = reinterpret_cast<host_service_fn>(&trivial_service);
        vector.vector_table = tables;
        vector.vector_used_flags = flags;
    }
};

constexpr int calls_per_iteration = 1000;

void service_through_entry(benchmark::State &state) {
    static own_vector v;
    rid_ovad(&v.vector, nullptr);       // the benchmark's own copy of the entries
    for (auto _ : state)
        for (int i = 0; i < calls_per_iteration; i++) benchmark::DoNotOptimize(host_text_length("x", i));
    state.counters["calls"] = calls_per_iteration;
}

void service_through_pointer(benchmark::State &state) {
    // Volatile forces a fresh load of the pointer for each call, which keeps the compiler from
    // inlining the service.
    int32_t (*volatile service)(const char *, int32_t) = &trivial_service;
    for (auto _ : state)
        for (int i = 0; i < calls_per_iteration; i++) benchmark::DoNotOptimize(service("x", i));
    state.counters["calls"] = calls_per_iteration;
}

}  // namespace

// An iteration makes 1,000,000 calls, so 25 ms reads as 25 ns per call; the service runs, 1,000
// calls in microseconds, read the same way.
BENCHMARK(sounds_like_module)->Unit(benchmark::kMillisecond);
BENCHMARK(sounds_like_floor)->Unit(benchmark::kMillisecond);
BENCHMARK(service_through_entry)->Unit(benchmark::kMicrosecond);
BENCHMARK(service_through_pointer)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
