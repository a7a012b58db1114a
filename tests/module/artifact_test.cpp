// The built file itself: one export, no C++ runtime, no code run at load,
// a stack that is not executable.

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#if defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace {

using testing_support::run_shell;
using testing_support::shell_quote;

// Through the shell: several checks pipe the tools' output into awk or grep.
std::string run(const std::string &command) { return run_shell(command + " 2>&1").out; }

const std::string module_path = shell_quote(RURAZIZ_MODULE_PATH);
// The target's own binary tools (a cross build's are prefixed).
const std::string readelf = shell_quote(RURAZIZ_READELF), nm = shell_quote(RURAZIZ_NM),
                  objdump = shell_quote(RURAZIZ_OBJDUMP);

#ifdef RURAZIZ_INSTRUMENTED
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "instrumentation adds its own runtime and constructors"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

TEST(Artifact, ExportsOnlyTheEntry) {
    const std::string out = run(nm + " -D --defined-only " + module_path + " | awk '{print $NF}'");
    EXPECT_EQ(out, "rid_ovad\n");
}

TEST(Artifact, NeedsNoCxxRuntime) {
    SKIP_UNDER_SANITIZERS();
    const std::string out = run(readelf + " -d " + module_path);
    ASSERT_NE(out.find("Dynamic section"), std::string::npos) << out;
    EXPECT_EQ(out.find("libstdc++"), std::string::npos) << out;
    EXPECT_EQ(out.find("libgcc_s"), std::string::npos) << out;
}

TEST(Artifact, HasNoInitOrFiniSections) {
    SKIP_UNDER_SANITIZERS();
    const std::string out = run(readelf + " -W -S " + module_path);
    ASSERT_NE(out.find(".dynsym"), std::string::npos) << out;
    for (const char *section : {" .init ", " .init_array ", " .fini ", " .fini_array "})
        EXPECT_EQ(out.find(section), std::string::npos) << section << " present:\n" << out;
    const std::string dynamic = run(readelf + " -d " + module_path);
    for (const char *tag : {"(INIT)", "(INIT_ARRAY)", "(FINI)", "(FINI_ARRAY)"})
        EXPECT_EQ(dynamic.find(tag), std::string::npos) << tag;
}

TEST(Artifact, StackIsNotExecutable) {
    const std::string out = run(readelf + " -W -l " + module_path + " | grep GNU_STACK");
    ASSERT_NE(out.find("GNU_STACK"), std::string::npos) << out;
    EXPECT_NE(out.find(" RW "), std::string::npos) << out;
    EXPECT_EQ(out.find("RWE"), std::string::npos) << out;
}

#if defined(__aarch64__)

using image_information_fn = void *(void *, void *);

TEST(Artifact, CarriesTheBranchProtectionNote) {
    SKIP_UNDER_SANITIZERS();
    const std::string out = run(readelf + " -n " + module_path);
    ASSERT_NE(out.find("NT_GNU_PROPERTY_TYPE_0"), std::string::npos) << out;
    EXPECT_NE(out.find("AArch64 feature: BTI, PAC"), std::string::npos) << out;
    const std::string dynamic = run(readelf + " -d " + module_path);
    EXPECT_NE(dynamic.find("AARCH64_BTI_PLT"), std::string::npos) << dynamic;
}

// The note is in force: loaded on a machine with BTI, the module's code
// pages are guarded, so every indirect call the suite makes into it landed
// on a landing pad, and one that skips the pad faults.
void call_past_the_landing_pad() {
    void *module = dlopen(RURAZIZ_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) std::_Exit(2);
    auto *entry = static_cast<unsigned char *>(dlsym(module, "rid_ovad"));
    uint32_t first_instruction;
    __builtin_memcpy(&first_instruction, entry, sizeof first_instruction);
    if (first_instruction != 0xd503245f) std::_Exit(3);     // bti c
    auto *past_pad = reinterpret_cast<image_information_fn *>(entry + 4);
    past_pad(nullptr, nullptr);
    std::_Exit(0);
}

TEST(ArtifactDeath, IndirectCallPastTheLandingPadFaults) {
    SKIP_UNDER_SANITIZERS();
    if (!(getauxval(AT_HWCAP2) & HWCAP2_BTI)) GTEST_SKIP() << "this machine has no BTI";
    EXPECT_EXIT(call_past_the_landing_pad(), ::testing::KilledBySignal(SIGILL), "");
}

// Each entry's instructions, as the disassembler prints them, with
// addresses and their symbol names ("b10 <host_print+0x30>") removed.
std::vector<std::string> instructions_of(const std::string &disassembly, const std::string &name) {
    std::vector<std::string> body;
    const size_t head = disassembly.find("<" + name + ">:\n");
    if (head == std::string::npos) return body;
    std::istringstream lines(disassembly.substr(head));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty()) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        body.push_back(std::regex_replace(line.substr(tab + 1), std::regex(",?\\s*[0-9a-f]+ <[^>]*>"), ""));
    }
    return body;
}

#define RZ_HOST_SERVICE(name, vector, slot, result, args) #name,
#define RZ_HOST_SERVICE_NORETURN(name, vector, slot, args) #name,
const char *const entry_names[] = {
#include <ruraziz/host_services.def>
};
#undef RZ_HOST_SERVICE
#undef RZ_HOST_SERVICE_NORETURN

// Nothing but x16 and x17: the caller's arguments (x0-x7, x8, v0-v7), the
// stack and the link register reach the service as they were.
TEST(Artifact, EntriesLandOnBtiAndTouchOnlyTheScratchRegisters) {
    const std::string disassembly = run(objdump + " -d --no-show-raw-insn " + module_path);
    const std::regex general_register("\\b[xw]([0-9]+)\\b");
    const std::regex other_register("\\b(sp|wsp|lr|xzr|wzr|[vqdsbh][0-9]+)\\b");
    for (const char *name : entry_names) {
        SCOPED_TRACE(name);
        const std::vector<std::string> body = instructions_of(disassembly, name);
        ASSERT_GE(body.size(), 2u) << disassembly.substr(0, 2000);
        EXPECT_EQ(body.front(), "bti\tc");
        int branches_to_service = 0, stores = 0;
        for (const std::string &instruction : body) {
            for (std::sregex_iterator r(instruction.begin(), instruction.end(), general_register), end;
                 r != end; ++r) {
                const int number = std::stoi((*r)[1]);
                EXPECT_TRUE(number == 16 || number == 17) << instruction;
            }
            EXPECT_FALSE(std::regex_search(instruction, other_register)) << instruction;
            branches_to_service += instruction == "br\tx16";
            stores += instruction.rfind("st", 0) == 0;
            EXPECT_NE(instruction.rfind("bl", 0), 0u) << "an entry never calls: " << instruction;
        }
        EXPECT_EQ(branches_to_service, 1);
        EXPECT_EQ(stores, 1) << "only the used flag is written";
    }
}

#endif  // __aarch64__

}  // namespace
