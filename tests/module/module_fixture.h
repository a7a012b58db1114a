// Loads build/ruraziz.so once through the recording test host; each test starts
// from a host with empty logs and flags.
#pragma once

#include "recorder/recorder.h"

#include <gtest/gtest.h>

inline const recorder::loaded_module &loaded() {
    static recorder::loaded_module module = [] {
        recorder::loaded_module m;
        std::string error;
        if (!recorder::load_module(RURAZIZ_MODULE_PATH, &m, &error)) {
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
    static recorder::host &host() { return recorder::the_host(); }
    static const module_vector &mv() { return *loaded().vector; }
};
