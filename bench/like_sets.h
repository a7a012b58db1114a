// The LIKE benchmarks' subjects and workloads, shared by the timed
// benchmark and the instruction counts so that both measure the same calls.
//
// A set keeps its subjects back to back in one block (each followed by a
// zero byte), so its size in memory is its size in bytes and a set made to
// fit in the second-level cache does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class subject_set {
public:
    void add(std::string_view s) {
        starts_.push_back(bytes_.size());
        lengths_.push_back(static_cast<int32_t>(s.size()));
        bytes_.append(s);
        bytes_.push_back('\0');
    }
    size_t size() const { return starts_.size(); }
    const char *data(size_t i) const { return bytes_.data() + starts_[i]; }
    int32_t length(size_t i) const { return lengths_[i]; }
    std::string_view view(size_t i) const { return {data(i), static_cast<size_t>(length(i))}; }
    size_t bytes() const { return bytes_.size(); }

private:
    std::string bytes_;
    std::vector<size_t> starts_;
    std::vector<int32_t> lengths_;
};

// Texts of 8 to 200 bytes: mostly ASCII words, some characters outside
// ASCII, some trailing blanks, and the workloads' texts planted now and then.
inline subject_set long_subjects(size_t count) {
    std::mt19937 random(1234);
    const char *planted[] = {"abc", "needle", "ab", "cd", "xyz", "a%b"};
    const char *wide[] = {"\xC3\xA9", "\xC3\xBC", "\xE4\xB8\xAD", "\xC3\xB1"};
    subject_set set;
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
        set.add(s);
    }
    return set;
}

// Short fields as a table holds them: first names, last names and cities
// (about 7 bytes), a few outside ASCII, a few with trailing blanks (a
// fixed-width column), and now and then a text with a literal '%'.
inline subject_set short_subjects(size_t count) {
    std::mt19937 random(4321);
    const char *fields[] = {"Smith", "Smyth", "Johnson", "Jackson", "Anderson", "Stan", "Sanchez",
                            "Ada", "Bruno", "Carmen", "Dmitri", "Elena", "Hugo", "Ines", "Luca",
                            "Boston", "Denver", "Austin", "Seattle", "Santa Fe", "Sm", "Smith",
                            "Ramon", "Jan", "Ivan", "Lee", "Olga", "Kira", "Nils", "Pavel",
                            "M\xC3\xBCller", "Jos\xC3\xA9", "Z\xC3\xBCrich", "S\xC3\xA3o Paulo"};
    const char *escaped[] = {"a%b", "a%bc", "a%", "ab%b"};
    subject_set set;
    for (size_t i = 0; i < count; i++) {
        std::string s = random() % 40 == 0 ? escaped[random() % std::size(escaped)]
                                           : fields[random() % std::size(fields)];
        if (random() % 8 == 0) s.append(1 + random() % 4, ' ');
        set.add(s);
    }
    return set;
}

struct workload {
    const char *name;
    const char *pattern;
    char escape;                        // 0: none
};

inline const workload long_workloads[] = {
    {"exact 'abc'", "abc", 0},
    {"prefix 'abc%'", "abc%", 0},
    {"suffix '%xyz'", "%xyz", 0},
    {"contains '%needle%'", "%needle%", 0},
    {"two texts '%ab%cd%'", "%ab%cd%", 0},
    {"wildcards '_a_b%'", "_a_b%", 0},
    {"escaped 'a#%b%'", "a#%b%", '#'},
};

inline const workload short_workloads[] = {
    {"prefix 'Sm%'", "Sm%", 0},
    {"suffix '%son'", "%son", 0},
    {"contains '%an%'", "%an%", 0},
    {"wildcard 'S_ith'", "S_ith", 0},
    {"escaped 'a#%b%'", "a#%b%", '#'},
};

// One kind of subject in two sizes: one whose bytes (and their 16-bit
// copy) fit in a second-level cache, one that is far larger.
struct set_kind {
    const char *name;
    subject_set (*make)(size_t);
    size_t cached_count;
    size_t large_count;
    const workload *workloads;
    size_t workload_count;
};

inline const set_kind set_kinds[] = {
    {"long", long_subjects, 2000, 100000, long_workloads, std::size(long_workloads)},
    {"short", short_subjects, 16000, 800000, short_workloads, std::size(short_workloads)},
};

// RURAZIZ_BENCH_SUBJECTS caps every set (a smoke run uses a small one).
inline size_t capped(size_t count) {
    const char *env = std::getenv("RURAZIZ_BENCH_SUBJECTS");
    const size_t cap = env ? std::strtoul(env, nullptr, 10) : 0;
    return cap && cap < count ? cap : count;
}

}  // namespace bench
