// Loads build/ruraziz.so once through the reference host; each test starts
// from a host with empty logs and flags.
#pragma once

#include "host/reference_host.h"

#include <gtest/gtest.h>

inline const refhost::loaded_module &loaded() {
    static refhost::loaded_module module = [] {
        refhost::loaded_module m;
        std::string error;
        if (!refhost::load_module(RURAZIZ_MODULE_PATH, &m, &error)) {
            ADD_FAILURE() << error;
            std::abort();
        }
        return m;
    }();
    return module;
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        loaded();
        host().reset();
    }
    static refhost::host &host() { return refhost::the_host(); }
    static const module_vector &mv() { return *loaded().vector; }
};
