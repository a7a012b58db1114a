// Instructions per sounds-like call, for a run under callgrind
// (bench/count.sh BUILD sounds): slot 7 of the module loaded by the host runtime,
// on pairs of names of each length from 4 to 12 bytes and on a mix of
// them, each set three ways: names drawn apart (their first letters mostly
// differ, as in a column searched for one name), pairs that share their
// first letter, and pairs that sound alike (the second is the first with
// its vowels drawn again, so both codes are read in full). Each section is
// one callgrind dump named "sounds/LENGTHS/KIND" covering one pass over a
// set.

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

enum class pairing { apart, same_first_letter, alike };
constexpr pairing pairings[] = {pairing::apart, pairing::same_first_letter, pairing::alike};
constexpr const char *pairing_names[] = {"names apart", "same first letter", "sounding alike"};

std::vector<name_pair> make_set(uint32_t seed, size_t from, size_t to, pairing kind) {
    static const std::string vowels = "aeiou";
    std::mt19937 random(seed);
    std::vector<name_pair> set(pairs_per_set);
    for (name_pair &p : set) {
        p.first = make_name(random, from + random() % (to - from + 1));
        p.second = make_name(random, from + random() % (to - from + 1));
        if (kind == pairing::same_first_letter) p.second[0] = p.first[0];
        if (kind != pairing::alike) continue;
        p.second = p.first;
        for (char &c : p.second)
            if (vowels.find(c) != std::string::npos) c = vowels[random() % vowels.size()];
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

void count(const module_vector *m, const std::string &lengths, uint32_t seed, size_t from,
           size_t to) {
    for (const pairing kind : pairings) {
        const std::vector<name_pair> set = make_set(seed, from, to, kind);
        const std::string name =
            "sounds/" + lengths + "/" + pairing_names[static_cast<int>(kind)];
        std::printf("%s\t%zu\n", name.c_str(), set.size());
        pass(m, set);                   // warm: code paged in
        CALLGRIND_ZERO_STATS;
        pass(m, set);
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    }
}

}  // namespace

int main() {
    const module_vector *m = module();
    for (size_t length = shortest; length <= longest; length++)
        count(m, std::to_string(length), static_cast<uint32_t>(length), length, length);
    count(m, "4-12", 99, shortest, longest);
    return 0;
}
