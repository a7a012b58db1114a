// Instructions per sounds-like call, for a run under callgrind
// (bench/count.sh BUILD sounds): slot 7 of the module loaded by the host runtime,
// on pairs of names of each length from 4 to 12 bytes and on a mix of
// them. Each section is one callgrind dump named "sounds/LENGTHS" covering
// one pass over that set's pairs.

#include "bench/bench_support.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct name_pair {
    std::string first, second;
};

constexpr size_t pairs_per_set = 4000;
constexpr size_t shortest = 4, longest = 12;

// A name of length bytes: a capital, then lower-case letters with a vowel
// about every third one, as names run.
std::string make_name(std::mt19937 &random, size_t length) {
    static const char vowels[] = "aeiouy";
    static const char consonants[] = "bcdfghjklmnprstvwxz";
    std::string name;
    for (size_t i = 0; i < length; i++) {
        const bool vowel = random() % 3 == 0;
        char c = vowel ? vowels[random() % 6] : consonants[random() % 19];
        if (i == 0) c = static_cast<char>(c - 'a' + 'A');
        name += c;
    }
    return name;
}

std::vector<name_pair> make_set(uint32_t seed, size_t from, size_t to) {
    std::mt19937 random(seed);
    std::vector<name_pair> set(pairs_per_set);
    for (name_pair &p : set) {
        p.first = make_name(random, from + random() % (to - from + 1));
        p.second = make_name(random, from + random() % (to - from + 1));
    }
    return set;
}

__attribute__((noinline)) int64_t pass(const module_vector *m, const std::vector<name_pair> &set) {
    int64_t sum = 0;
    for (const name_pair &p : set)
        sum += m->sounds_like(p.first.data(), static_cast<int32_t>(p.first.size()),
                              p.second.data(), static_cast<int32_t>(p.second.size()));
    return sum;
}

void count(const module_vector *m, const char *name, const std::vector<name_pair> &set) {
    std::printf("%s %zu\n", name, set.size());
    pass(m, set);                       // warm: code paged in
    CALLGRIND_ZERO_STATS;
    pass(m, set);
    CALLGRIND_DUMP_STATS_AT(name);
}

}  // namespace

int main() {
    const module_vector *m = module();
    for (size_t length = shortest; length <= longest; length++) {
        const std::string name = "sounds/" + std::to_string(length);
        count(m, name.c_str(), make_set(static_cast<uint32_t>(length), length, length));
    }
    count(m, "sounds/4-12", make_set(99, shortest, longest));
    return 0;
}
