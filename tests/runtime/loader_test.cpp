// The system loader behind the host runtime: file names are UTF-8 on
// every platform, a second open of a file gives the same library, and
// failures come back as reasons, not crashes.

#include "runtime/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string &text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const fs::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A copy of the module in a directory whose name needs more than ASCII.
class Loader : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // ctest runs this fixture's tests as processes side by side: a name
        // of each test's own, or one test's clean-up removes another's copy.
        const char *test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() /
              utf8_path("ruraziz-loader-\xC3\xA9t\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC-" + std::string(test) +
                        "-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string copy_module(const char *utf8_name) {
        const fs::path copy = dir / utf8_path(utf8_name);
        fs::copy_file(utf8_path(RURAZIZ_MODULE_PATH), copy, fs::copy_options::overwrite_existing);
        return utf8_of(copy);
    }
};

TEST_F(Loader, OpensAUtf8PathAndFindsOnlyTheEntry) {
    const char *names[] = {("m\xC3\xB6" "dul.lib"), "\xD0\xBC\xD0\xBE\xD0\xB4.lib", "\xF0\x9F\x93\xA6.lib"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const std::string path = copy_module(name);
        std::string error;
        void *library = rzh::loader::open(path.c_str(), &error);
        ASSERT_NE(library, nullptr) << error;
        EXPECT_NE(rzh::loader::symbol(library, "rid_ovad"), nullptr);
        for (const char *hidden : {"ruraziz_host_vector", "host_message", "host_print", "sounds_like"})
            EXPECT_EQ(rzh::loader::symbol(library, hidden), nullptr) << hidden;
        std::string again_error;
        void *again = rzh::loader::open(path.c_str(), &again_error);
        EXPECT_EQ(again, library) << again_error;
        if (again) rzh::loader::close(again);
        rzh::loader::close(library);
    }
}

TEST_F(Loader, FailuresGiveAReason) {
    const std::string missing = utf8_of(dir / "absent.lib");
    const std::string not_a_library = utf8_of(dir / "text.lib");
    std::ofstream(dir / "text.lib", std::ios::binary) << "plain text, not a library";
    for (const std::string &path : {missing, not_a_library, std::string("bad\xFF\xFE.lib")}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(rzh::loader::open(path.c_str(), &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
