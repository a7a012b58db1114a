// The manual page keeps up with --help: every command and every option the
// tool lists is described there too.

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string tool = RURAZIZ_TOOL_PATH;

std::string help_of(const std::vector<std::string> &args) { return testing_support::run_captured(tool, args).out; }

// The page as text: roff's escaped hyphens read as plain ones.
std::string manual_text() {
    std::ifstream f(std::string(RURAZIZ_SOURCE_DIR) + "/docs/ruraziz-host.1");
    std::string text{std::istreambuf_iterator<char>(f), {}};
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// Command names: the first word of each line of the COMMANDS section
// indented by exactly four blanks.
std::set<std::string> commands_in(const std::string &help) {
    std::set<std::string> names;
    std::istringstream lines(help.substr(help.find("COMMANDS\n")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty()) {
        if (line.size() > 4 && line.compare(0, 4, "    ") == 0 && line[4] != ' ')
            names.insert(line.substr(4, line.find(' ', 4) - 4));
    }
    return names;
}

// Command names in the page: the first word of each tagged paragraph's tag
// in its COMMANDS section, font requests and quotes set aside.
std::set<std::string> commands_in_manual(const std::string &manual) {
    std::set<std::string> names;
    const size_t start = manual.find(".SH COMMANDS\n");
    if (start == std::string::npos) return names;
    std::istringstream lines(manual.substr(start, manual.find("\n.SH ", start + 1) - start));
    const std::regex tag(R"(^(\.[A-Z]+ +)?"?(\\f[BIR])?([a-z][a-z-]*))");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (line != ".TP" || !std::getline(lines, line)) continue;
        if (std::regex_search(line, m, tag)) names.insert(m[3].str());
    }
    return names;
}

std::set<std::string> options_in(const std::string &help) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

TEST(Manual, DescribesEveryCommandAndOptionOfHelp) {
    const std::string manual = manual_text();
    ASSERT_NE(manual.find(".SH COMMANDS"), std::string::npos) << "no manual page";
    const std::string help = help_of({"--help"});
    const std::set<std::string> commands = commands_in(help);
    EXPECT_GE(commands.size(), 5u) << help;
    std::string all_help = help;
    EXPECT_EQ(commands_in_manual(manual), commands);
    for (const std::string &command : commands) all_help += help_of({command, "--help"});
    for (const std::string &option : options_in(all_help))
        EXPECT_NE(manual.find(option), std::string::npos) << "option " << option;
}

}  // namespace
