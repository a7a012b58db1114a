// The engines a user would pick instead of the LIKE operator, and the
// floor's parts, each behind one interface: prepared once for a workload
// and a set, then asked about every subject of the set in a timed pass.
//
// A pass is one virtual call; inside it each contender calls its engine
// directly (ask() is not virtual), so nothing of the harness (no
// std::function, no static guard) sits in the timed loop.
#pragma once

#include "bench/bench_support.h"
#include "bench/like_floor.h"
#include "bench/translate.h"

#define PCRE2_CODE_UNIT_WIDTH 0   // both widths, named by suffix
#include <pcre2.h>
#include <re2/re2.h>
#include <sqlite3.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace bench {

struct contender {
    virtual ~contender() = default;
    virtual const char *name() const = 0;
    // False when the engine does not take the pattern.
    virtual bool prepare(const workload &w, const subject_set &set) = 0;
    virtual void finish() {}
    // Whether ask() answers LIKE (the conversion alone answers a count).
    virtual bool answers_like() const { return true; }
    virtual int64_t answer(size_t i) = 0;
    virtual int64_t pass() = 0;         // every subject once; the answers summed
};

template <typename Derived>
struct contender_of : contender {
    const subject_set *set = nullptr;
    int64_t answer(size_t i) override { return static_cast<Derived *>(this)->ask(i); }
    int64_t pass() override {
        auto *self = static_cast<Derived *>(this);
        const size_t n = set->size();
        int64_t sum = 0;
        for (size_t i = 0; i < n; i++) sum += self->ask(i);
        return sum;
    }
};

inline std::string escape_text(const workload &w) { return w.escape ? std::string(1, w.escape) : ""; }

// A request for pattern (and escape, when not empty); the subject is set
// by each call.
inline like_request like_request_for(memory_pool *pool, const std::string &pattern,
                                     const std::string &escape, int32_t mode, void **slot) {
    like_request r{};
    r.pool = pool;
    r.subject = "";
    r.pattern = pattern.data();
    r.pattern_length = static_cast<int32_t>(pattern.size());
    r.escape = escape.empty() ? nullptr : escape.data();
    r.escape_length = static_cast<int32_t>(escape.size());
    r.mode = mode;
    r.cache_slot = slot;
    return r;
}

// Releases what a slot holds, into the pool it came from.
inline void release_slot(memory_pool *pool, void **slot) {
    like_request r{};
    r.pool = pool;
    r.mode = LIKE_MODE_RELEASE;
    r.cache_slot = slot;
    module()->like_evaluate(&r);
}

// ---- ruraziz through the loaded module ---------------------------------------

// A reusing call (mode 1, one slot) or a transient one (mode 0, no slot),
// through slot 8 with a request built once.
struct ruraziz_call : contender_of<ruraziz_call> {
    const char *label;
    int32_t mode;
    memory_pool *pool;
    std::string pattern, escape;
    void *slot = nullptr;
    like_request request{};
    int32_t (*evaluate)(like_request *) = nullptr;

    ruraziz_call(const char *label, int32_t mode, memory_pool *pool)
        : label(label), mode(mode), pool(pool) {}
    const char *name() const override { return label; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        pattern = w.pattern;
        escape = escape_text(w);
        request = like_request_for(pool, pattern, escape, mode,
                                   mode == LIKE_MODE_TRANSIENT ? nullptr : &slot);
        evaluate = module()->like_evaluate;
        return true;
    }
    int64_t ask(size_t i) {
        request.subject = set->data(i);
        request.subject_length = set->length(i);
        return evaluate(&request);
    }
    void finish() override { release_slot(pool, &slot); }
};

// The runtime's own C call, as a program that embeds it makes it: the
// request built anew, the thread's status and message kept.
struct runtime_call : contender_of<runtime_call> {
    rzh_pool *pool;
    const rzh_module *loaded = nullptr;
    std::string pattern, escape;
    void *slot = nullptr;

    explicit runtime_call(rzh_pool *pool) : pool(pool) {}
    const char *name() const override { return "rzh_like mode 1"; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        loaded = runtime_module();
        pattern = w.pattern;
        escape = escape_text(w);
        return true;
    }
    int64_t ask(size_t i) {
        int matched = 0;
        rzh_like(loaded, pool, set->data(i), set->length(i), pattern.data(),
                 static_cast<int32_t>(pattern.size()), escape.empty() ? nullptr : escape.data(),
                 static_cast<int32_t>(escape.size()), RZH_LIKE_MODE_CACHED, &slot, &matched);
        return matched;
    }
    void finish() override {
        int matched = 0;
        rzh_like(runtime_module(), pool, "", 0, "", 0, nullptr, 0, RZH_LIKE_MODE_RELEASE, &slot, &matched);
    }
};

// The runtime's prepared site: pattern, escape and request once, a row
// giving only its subject.
struct site_call : contender_of<site_call> {
    rzh_pool *pool;
    rzh_like_site *site = nullptr;

    explicit site_call(rzh_pool *pool) : pool(pool) {}
    const char *name() const override { return "rzh_like_site_match"; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        const std::string pattern = w.pattern, escape = escape_text(w);
        return rzh_like_site_create(runtime_module(), pool, pattern.data(), static_cast<int32_t>(pattern.size()),
                                    escape.empty() ? nullptr : escape.data(),
                                    static_cast<int32_t>(escape.size()), &site) == RZH_OK;
    }
    int64_t ask(size_t i) {
        int matched = 0;
        rzh_like_site_match(site, set->data(i), set->length(i), &matched);
        return matched;
    }
    void finish() override {
        rzh_like_site_destroy(site);
        site = nullptr;
    }
};

// ---- the floor -------------------------------------------------------------

// Nodes compiled by the module into a slot of the floor's own.
struct compiled_pattern {
    std::string pattern, escape;
    void *slot = nullptr;
    memory_pool *pool = nullptr;
    like_segment *compile(const workload &w, memory_pool *into) {
        pool = into;
        pattern = w.pattern;
        escape = escape_text(w);
        like_request r = like_request_for(pool, pattern, escape, LIKE_MODE_PREPARE, &slot);
        module()->like_evaluate(&r);
        return slot_segments(slot);
    }
    void release() { release_slot(pool, &slot); }
};

// The cheapest conversion of the subject and the module's matcher on it;
// with an escape, also the cheapest conversion of the escape text, which
// every call has to make.
struct floor_call : contender_of<floor_call> {
    memory_pool *pool;
    compiled_pattern compiled;
    like_segment *segments = nullptr;
    std::vector<uint16_t> buffer;
    char escape = 0;

    explicit floor_call(memory_pool *pool) : pool(pool) {}
    const char *name() const override { return "floor"; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        segments = compiled.compile(w, pool);
        buffer = unit_buffer(s);
        escape = w.escape;
        return true;
    }
    int64_t ask(size_t i) {
        const int32_t capacity = static_cast<int32_t>(buffer.size());
        if (escape && floor_convert(&escape, 1, buffer.data(), capacity) != 1) return 0;
        const int32_t n = floor_convert(set->data(i), set->length(i), buffer.data(), capacity);
        return like_match(segments, buffer.data(), n);
    }
    void finish() override { compiled.release(); }
};

struct floor_conversion : contender_of<floor_conversion> {
    std::vector<uint16_t> buffer;
    const char *name() const override { return "floor: conversion alone"; }
    bool answers_like() const override { return false; }
    bool prepare(const workload &, const subject_set &s) override {
        set = &s;
        buffer = unit_buffer(s);
        return true;
    }
    int64_t ask(size_t i) {
        return floor_convert(set->data(i), set->length(i), buffer.data(),
                             static_cast<int32_t>(buffer.size()));
    }
};

struct matcher_alone : contender_of<matcher_alone> {
    memory_pool *pool;
    compiled_pattern compiled;
    like_segment *segments = nullptr;
    std::unique_ptr<converted_set> units;

    explicit matcher_alone(memory_pool *pool) : pool(pool) {}
    const char *name() const override { return "floor: matcher alone"; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        segments = compiled.compile(w, pool);
        units = std::make_unique<converted_set>(s);
        return true;
    }
    int64_t ask(size_t i) { return like_match(segments, units->data(i), units->lengths[i]); }
    void finish() override {
        compiled.release();
        units.reset();
    }
};

// ---- SQLite GLOB ------------------------------------------------------------

// Subjects with their trailing blanks trimmed once beforehand.
struct glob_call : contender_of<glob_call> {
    std::string glob;
    subject_set trimmed;
    const char *name() const override { return "sqlite3_strglob"; }
    bool prepare(const workload &w, const subject_set &s) override {
        glob = to_glob(tokenize(w.pattern, w.escape));
        trimmed = {};
        for (size_t i = 0; i < s.size(); i++) {
            std::string_view v = s.view(i);
            while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
            trimmed.add(v);
        }
        set = &trimmed;
        return true;
    }
    int64_t ask(size_t i) { return sqlite3_strglob(glob.c_str(), trimmed.data(i)) == 0; }
    void finish() override { trimmed = {}; }
};

// ---- PCRE2 -----------------------------------------------------------------

inline std::string anchored_expression(const workload &w) {
    return "(?:" + to_regex(tokenize(w.pattern, w.escape), ".*", ".") + ") *\\z";
}

struct pcre8_call : contender_of<pcre8_call> {
    pcre2_code_8 *code = nullptr;
    pcre2_match_data_8 *data = nullptr;
    const char *name() const override { return "PCRE2-JIT 8-bit UTF"; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        const std::string e = anchored_expression(w);
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(e.data()), e.size(),
                               PCRE2_ANCHORED | PCRE2_DOTALL | PCRE2_UTF | PCRE2_NO_UTF_CHECK,
                               &error, &offset, nullptr);
        if (!code) return false;
        pcre2_jit_compile_8(code, PCRE2_JIT_COMPLETE);
        data = pcre2_match_data_create_from_pattern_8(code, nullptr);
        return true;
    }
    int64_t ask(size_t i) {
        const int rc = pcre2_jit_match_8(code, reinterpret_cast<PCRE2_SPTR8>(set->data(i)),
                                         static_cast<size_t>(set->length(i)), 0, 0, data, nullptr);
        return rc >= 0 ? 1 : rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
    }
    void finish() override {
        pcre2_match_data_free_8(data);
        pcre2_code_free_8(code);
        code = nullptr;
    }
};

// On subjects converted once beforehand: the matcher alone.
struct pcre16_call : contender_of<pcre16_call> {
    pcre2_code_16 *code = nullptr;
    pcre2_match_data_16 *data = nullptr;
    std::unique_ptr<converted_set> units;
    const char *name() const override { return "PCRE2-JIT 16-bit units"; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        const std::u16string e = rzh::to_units(anchored_expression(w));
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(e.data()), e.size(),
                                PCRE2_ANCHORED | PCRE2_DOTALL, &error, &offset, nullptr);
        if (!code) return false;
        pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE);
        data = pcre2_match_data_create_from_pattern_16(code, nullptr);
        units = std::make_unique<converted_set>(s);
        return true;
    }
    int64_t ask(size_t i) {
        const int rc = pcre2_jit_match_16(code, units->data(i),
                                          static_cast<size_t>(units->lengths[i]), 0, 0, data, nullptr);
        return rc >= 0 ? 1 : rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
    }
    void finish() override {
        pcre2_match_data_free_16(data);
        pcre2_code_free_16(code);
        code = nullptr;
        units.reset();
    }
};

// ---- RE2 and std::regex --------------------------------------------------------

struct re2_call : contender_of<re2_call> {
    std::unique_ptr<re2::RE2> re;
    const char *name() const override { return "RE2"; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        re2::RE2::Options options;
        options.set_dot_nl(true);
        options.set_log_errors(false);
        re = std::make_unique<re2::RE2>(
            "(?:" + to_regex(tokenize(w.pattern, w.escape), ".*", ".") + ") *", options);
        return re->ok();
    }
    int64_t ask(size_t i) { return re2::RE2::FullMatch(set->view(i), *re); }
    void finish() override { re.reset(); }
};

struct std_regex_call : contender_of<std_regex_call> {
    std::wregex re;
    std::vector<std::wstring> wide;
    static std::wstring to_wide(const std::u16string &u) { return {u.begin(), u.end()}; }
    const char *name() const override { return "std::regex"; }
    bool prepare(const workload &w, const subject_set &s) override {
        set = &s;
        const std::string body =
            to_regex(tokenize(w.pattern, w.escape), "[\\s\\S]*", "[\\s\\S]");
        re = std::wregex(to_wide(rzh::to_units("(?:" + body + ") *")));
        wide.clear();
        for (size_t i = 0; i < s.size(); i++)
            wide.push_back(to_wide(rzh::to_units(std::string(s.view(i)))));
        return true;
    }
    int64_t ask(size_t i) { return std::regex_match(wide[i], re); }
    void finish() override { wide = {}; }
};

// Every contender, the reusing call first (the others are measured against it).
inline std::vector<std::unique_ptr<contender>> all_contenders(rzh_pool *runtime_pool) {
    memory_pool *pool = rzh::object_of(runtime_pool);
    std::vector<std::unique_ptr<contender>> all;
    all.push_back(std::make_unique<ruraziz_call>("ruraziz mode 1", LIKE_MODE_CACHED, pool));
    all.push_back(std::make_unique<runtime_call>(runtime_pool));
    all.push_back(std::make_unique<site_call>(runtime_pool));
    all.push_back(std::make_unique<ruraziz_call>("ruraziz mode 0", LIKE_MODE_TRANSIENT, pool));
    all.push_back(std::make_unique<floor_call>(pool));
    all.push_back(std::make_unique<floor_conversion>());
    all.push_back(std::make_unique<matcher_alone>(pool));
    all.push_back(std::make_unique<glob_call>());
    all.push_back(std::make_unique<pcre8_call>());
    all.push_back(std::make_unique<pcre16_call>());
    all.push_back(std::make_unique<re2_call>());
    all.push_back(std::make_unique<std_regex_call>());
    return all;
}

}  // namespace bench
