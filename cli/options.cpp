#include "cli/options.h"

#include "cli/filter.h"

namespace cli {
namespace {

// How the user wrote the option getopt stopped at.
std::string given_option(char **argv, const option *long_options) {
    if (optopt > 0 && optopt < 256 && std::string(argv[optind - 1]).rfind("--", 0) != 0)
        return std::string("-") + static_cast<char>(optopt);
    for (const option *o = long_options; optopt >= 256 && o->name; o++)
        if (o->val == optopt) return std::string("--") + o->name;
    const std::string word = argv[optind - 1];
    return word.substr(0, word.find('='));
}

int refuse(const option_set &set, int c, char **argv) {
    const std::string given = given_option(argv, set.long_options);
    const std::string command = set.command;
    if (c == ':') return bad_input(command + ": " + given + " needs a value (see " + command + " --help)");
    if (given == "--module")
        return bad_input(command + ": give --module before the command: ruraziz-host --module PATH " + command + " ...");
    return bad_input(command + ": unknown option '" + given + "' (see " + command + " --help)");
}

}  // namespace

int scan_options(const option_set &set, const std::vector<std::string> &args, const std::function<int(int)> &take,
                 std::vector<std::string> *operands) {
    std::vector<std::string> copies(args);
    std::vector<char *> argv{const_cast<char *>(set.command)};
    for (std::string &a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size() - 1);
    const std::string short_options = std::string(":") + set.short_options;
    optind = 0;                         // a fresh scan
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv.data(), short_options.c_str(), set.long_options, nullptr)) != -1;) {
        if (c == ':' || c == '?') return refuse(set, c, argv.data());
        if (const int status = take(c); status >= 0) return status;
    }
    operands->assign(argv.begin() + optind, argv.begin() + argc);
    return -1;
}

}  // namespace cli
