// ruraziz-host run as a subprocess on small fixtures.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct run_result {
    std::string out;
    std::string err;
    int status;
};

class Tool : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char pattern[] = "/tmp/ruraziz-tool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string write(const std::string &name, const std::string &content) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Runs the tool directly (no shell reads the arguments), with input on
    // standard input and both outputs captured in files.
    run_result run(const std::vector<std::string> &args, const std::string &input = "",
                   const std::string &output = "") {
        const std::string in_file = write("stdin", input);
        const std::string out_file = output.empty() ? dir + "/out" : output, err_file = dir + "/err";
        const pid_t child = fork();
        if (child == 0) {
            std::vector<char *> argv{const_cast<char *>(RURAZIZ_TOOL_PATH)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            if (!std::freopen(in_file.c_str(), "rb", stdin) ||
                !std::freopen(out_file.c_str(), "wb", stdout) ||
                !std::freopen(err_file.c_str(), "wb", stderr))
                _exit(127);
            execv(RURAZIZ_TOOL_PATH, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return {output.empty() ? read(out_file) : "", read(err_file),
                WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }
    static std::string read(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

const char people[] =
    "id,name,city,age\r\n"
    "1,Robert Smith,San Jose,41\r\n"
    "2,Rupert Smyth,Boston,67\r\n"
    "3,\"Lee, Ann\",San Diego,29\r\n"
    "4,\"Ada \"\"The Count\"\" Lovel\",\"Santa\nFe\",70\r\n"
    "5,Ghosh,Denver,5\r\n";

TEST_F(Tool, FilterWithEachOperator) {
    const std::string csv = write("people.csv", people);
    struct { const char *where; const char *ids; } cases[] = {
        {"city like 'San%'", "1,3,4"},
        {"city not like 'San%'", "2,5"},
        {"name =* 'Robert'", "1,2"},
        {"age > 40 and age <= 67", "1,2"},
        {"age < 10 or id = 3", "3,5"},
        {"not (age >= 30)", "3,5"},
        {"age <> 70 and age != 5", "1,2,3"},
        {"name like '%\"%'", "4"},
        {"name like '%, %'", "3"},
        {"name like '%#%' escape '#'", ""},
        {"city = 'Santa\nFe'", "4"},
        {"age = '41'", "1"},
        {"name < 'M'", "3,4,5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const run_result r = run({"filter", "--where", c.where, csv});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ids;
        size_t line_start = r.out.find('\n') + 1;
        EXPECT_EQ(r.out.substr(0, line_start), "id,name,city,age\n");
        // Records may span lines inside quotes; the id leads each record.
        for (const char *id : {"1,", "2,", "3,", "4,", "5,"}) {
            if (r.out.find(std::string("\n") + id) != std::string::npos)
                ids += (ids.empty() ? "" : ",") + std::string(id, 1);
        }
        EXPECT_EQ(ids, c.ids) << r.out;
    }
}

TEST_F(Tool, FilterWritesRecordsBackAsCsv) {
    const run_result r = run({"filter", "--where", "id >= 3"}, people);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "id,name,city,age\n"
                     "3,\"Lee, Ann\",San Diego,29\n"
                     "4,\"Ada \"\"The Count\"\" Lovel\",\"Santa\nFe\",70\n"
                     "5,Ghosh,Denver,5\n");
}

TEST_F(Tool, ListGolden) {
    const run_result r = run({"list", "name like 'R%' and (age > 60 or city = 'Boston') and "
                                      "(city like 'San%' escape '#' or city like 'Los%' or city "
                                      "like 'New%' or city like 'Fort%' or id = 12345)"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "WHERE clause (4 lines):\n"
                     "WHERE name like 'R%'\n"
                     "  and (age > 60 or city = 'Boston')\n"
                     "  and (city like 'San%' escape '#' or city like 'Los%' or city like 'New%' or\n"
                     "      city like 'Fort%' or id = 12345)\n");
}

TEST_F(Tool, DumpGolden) {
    const run_result r = run({"dump", "name =* 'Smith' or not city like 'San%'"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "   3                      /-VAR----(name)\n"
                     "   2            /-SOUNDS-|\n"
                     "   4           |          \\-STR----('Smith')\n"
                     "   1  --OR-----|\n"
                     "   7           |                    /-VAR----(city)\n"
                     "   6           |          /-LIKE---|\n"
                     "   8           |         |          \\-STR----('San%')\n"
                     "   5            \\-NOT----|\n");
}

TEST_F(Tool, OperatorsAlone) {
    EXPECT_EQ(run({"like", "--escape", "#", "a#%b%", "a%bc", "axb", "a%b  "}).out, "1\n0\n1\n");
    EXPECT_EQ(run({"sounds-like", "Ashcraft", "Ashcroft"}).out, "1\n");
    EXPECT_EQ(run({"sounds-like", "Lee", "Lloyd"}).out, "0\n");
}

struct bad_case {
    std::vector<std::string> args;
    std::string input;
    const char *message;                // a piece of the one-line error
};

TEST_F(Tool, BadInputGetsOneClearLineAndStatusTwo) {
    const bad_case cases[] = {
        {{"filter", "--where", "age > "}, "age\n1\n", "bad expression at column 7: expected a value"},
        {{"filter", "--where", "age >< 3"}, "age\n1\n", "bad expression at column 6"},
        {{"filter", "--where", "name = 'x"}, "name\nx\n", "unterminated string constant"},
        {{"filter", "--where", "nme = 'x'"}, "id,name\n1,x\n", "unknown column 'nme'"},
        {{"filter", "--where", "a = 1"}, "a,b\n1,2\n1,\"x\"y\n", "standard input:3: unexpected character after a closing quote"},
        {{"filter", "--where", "a = 1"}, "a,b\n1,2\n3\n", "standard input:3: expected 2 fields, found 1"},
        {{"filter", "--where", "a = 1"}, "a\n\"open\n", "unterminated quoted field"},
        {{"filter", "--where", "a like 'x#' escape '#'"}, "a\n1\n", "escape character must be followed"},
        {{"filter", "--where", "a like 'x' escape '##'"}, "a\n1\n", "exactly one character"},
        {{"filter", "--where", "a like b escape '#'"}, "a,b\n1,x#\n", "standard input:2"},
        {{"filter"}, "", "--where EXPR is required"},
        {{"frobnicate"}, "", "unknown command 'frobnicate'"},
        {{"--module", "/nonexistent/ruraziz.so", "like", "a", "a"}, "", "cannot load module"},
        {{"like", "--escape", "", "a", "a"}, "", "exactly one character"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.args.back());
        const run_result r = run(c.args, c.input);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("ruraziz-host: ", 0), 0u) << r.err;
    }
}

TEST_F(Tool, BadExpressionShowsACaret) {
    const run_result r = run({"dump", "a = 1 or or b = 2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruraziz-host: bad expression at column 10: expected a value\n"
                     "  a = 1 or or b = 2\n"
                     "           ^\n");
}

TEST_F(Tool, FailedInputOrOutputSaysSoAndExitsOne) {
    const std::string csv = write("in.csv", "a\n1\n");
    std::string many = "a\n";
    for (int i = 0; i < 100000; i++) many += "1\n";
    struct {
        std::vector<std::string> args;
        std::string input, output;
        const char *message;
    } cases[] = {
        {{"filter", "--where", "a = 1", dir}, "", "", "is a directory"},
        {{"filter", "--where", "a = 1", dir + "/missing.csv"}, "", "", "cannot open"},
        {{"filter", "--where", "a = 1"}, many, "/dev/full", "cannot write the output"},
        {{"filter", "--where", "a = 1", "--count"}, "a\n1\n", "/dev/full", "cannot write the output"},
        {{"filter", "--where", "a = 1", "-o", dir + "/no/such/dir"}, "a\n1\n", "", "for writing"},
        {{"filter", "--where", "a = 1", "-o", csv, csv}, "", "", "is the input file"},
        {{"list", "a = 1"}, "", "/dev/full", "cannot write the output"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const run_result r = run(c.args, c.input, c.output);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(read(csv), "a\n1\n");           // not emptied by naming it as the output
}

// Runs command under script(1), which gives it a terminal as standard
// error; returns what reached the terminal.
std::string on_a_terminal(const std::string &dir, const std::string &command) {
    const std::string script = dir + "/run.sh";
    std::ofstream(script) << command << "\n";
    const std::string line = "script -qec 'sh " + script + "' /dev/null > '" + dir + "/terminal'";
    if (std::system(line.c_str()) != 0) return "script failed";
    std::ifstream f(dir + "/terminal", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST_F(Tool, SlowInputShowsProgressOnATerminal) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    std::string first = "city,n\n", second;
    for (int i = 0; i < 5000; i++) first += "San Jose,1\nBoston,2\n";
    for (int i = 0; i < 5000; i++) second += "San Jose,1\nBoston,2\n";
    write("first.csv", first);
    write("second.csv", second);
    // A pipe that stalls for longer than the quiet second, then goes on.
    const std::string slow = "{ cat '" + dir + "/first.csv'; sleep 1.5; cat '" + dir + "/second.csv'; } | '" +
                             RURAZIZ_TOOL_PATH + "' filter --where \"city like 'San%'\"";
    const std::string terminal = on_a_terminal(dir, slow + " > '" + dir + "/kept'");
    EXPECT_NE(terminal.find("20000 rows read, 10000 kept"), std::string::npos) << terminal;
    EXPECT_EQ(read(dir + "/kept").size(), std::string("city,n\n").size() + 10000 * std::string("San Jose,1\n").size());
    // Rows written to the same terminal are never mixed with the line.
    const std::string shared = on_a_terminal(dir, slow);
    EXPECT_EQ(shared.find("rows read"), std::string::npos) << shared.substr(0, 200);
    EXPECT_NE(shared.find("San Jose,1"), std::string::npos);
    const run_result quick = run({"filter", "--where", "n = 1"}, "n\n1\n");
    EXPECT_EQ(quick.err, "");
}

TEST_F(Tool, HelpListsTheCommands) {
    const run_result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *command : {"filter", "list", "dump", "like", "sounds-like"})
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
    EXPECT_EQ(run({"filter", "--help"}).out.rfind("usage: ruraziz-host filter", 0), 0u);
}

}  // namespace
