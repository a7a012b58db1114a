// The module as every benchmark loads it: through the reference host,
// which records nothing (its records would grow without end).
#pragma once

#include "host/reference_host.h"

#include <cstdio>
#include <cstdlib>

inline const module_vector *module() {
    static const module_vector *vector = [] {
        refhost::loaded_module m;
        std::string error;
        if (!refhost::load_module(RURAZIZ_MODULE_PATH, &m, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        refhost::the_host().log_calls = false;
        refhost::the_host().like_pool().record_calls(false);
        return m.vector;
    }();
    return vector;
}
