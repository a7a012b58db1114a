// The module as every benchmark loads it: through the host runtime, the
// host a program embeds, with its own services and pools.
#pragma once

#include "runtime/runtime.h"

#include <ruraziz/host.h>

#include <cstdio>
#include <cstdlib>

inline rzh_module *runtime_module() {
    static rzh_module *loaded = [] {
        rzh_module *m = nullptr;
        if (rzh_module_open(RURAZIZ_MODULE_PATH, &m) != RZH_OK) {
            std::fprintf(stderr, "%s\n", rzh_thread_message());
            std::exit(1);
        }
        return m;
    }();
    return loaded;
}

inline const module_vector *module() { return rzh::entries_of(runtime_module()); }

// A pool of the runtime's, released with its owner.
struct bench_pool {
    rzh_pool *pool = nullptr;
    bench_pool() {
        if (rzh_pool_create(&pool) != RZH_OK) std::abort();
    }
    ~bench_pool() { rzh_pool_destroy(pool); }
    bench_pool(const bench_pool &) = delete;
    bench_pool &operator=(const bench_pool &) = delete;
    memory_pool *object() const { return rzh::object_of(pool); }
};
