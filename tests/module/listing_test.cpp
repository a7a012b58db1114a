// The WHERE clause listing through slot 1.

#include "tests/module/module_fixture.h"

namespace {

class Listing : public ModuleTest {
protected:
    recorder::clause_text clause;
    where_clause record{};

    void SetUp() override {
        ModuleTest::SetUp();
        record.format_value = &clause;
    }
    void ready(std::vector<recorder::clause_text::line> lines, int32_t count, int32_t status = 0) {
        clause.ready = true;
        clause.lines = std::move(lines);
        clause.count = count;
        clause.status = status;
    }
    // Each issued message as one string: "66 <count>" or "67 <prefix>|<text>".
    std::vector<std::string> issued() const {
        std::vector<std::string> out;
        for (const recorder::message &m : host().messages) {
            EXPECT_EQ(m.group, 58);
            EXPECT_EQ(m.context, host().message_record.message_context);
            if (m.number == 66) out.push_back("66 " + std::to_string(m.count));
            else out.push_back("67 " + m.prefix + "|" + m.text);
        }
        return out;
    }
    std::vector<std::string> calls() const {
        return {host().service_calls.begin(), host().service_calls.end()};
    }
};

TEST_F(Listing, PrefixesFollowTheLineNumbers) {
    ready({{1, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {-1, "e"}, {1, "f"}, {2, "g"}}, 7);
    EXPECT_EQ(mv().list_where_clause(&record), 0);
    const std::vector<std::string> expected = {
        "66 7",         "67 WHERE|a", "67      |b", "67   and|c",
        "67   and|d",   "67      |e", "67 WHERE|f", "67   and|g",
    };
    EXPECT_EQ(issued(), expected);
    const std::vector<std::string> order = {
        "host_pool_create", "host_where_format", "host_message", "host_message",
        "host_message",     "host_message",      "host_message", "host_message",
        "host_message",     "host_message",      "host_pool_destroy",
    };
    EXPECT_EQ(calls(), order);
    EXPECT_EQ(recorder::diag().pool_create_args.at(0), host().message_record.message_context);
    EXPECT_EQ(recorder::diag().where_format_args, (std::vector<int32_t>{80, 60}));
    EXPECT_EQ(recorder::diag().live_pools, 0);
}

TEST_F(Listing, FirstLineIsAlwaysWhere) {
    for (int32_t number : {-1, 0, 5, INT32_MIN}) {
        host().reset();
        ready({{number, "x"}, {number, "y"}}, 2);
        mv().list_where_clause(&record);
        const char *second = number == -1 ? "67 WHERE|y" : "67      |y";
        EXPECT_EQ(issued(), (std::vector<std::string>{"66 2", "67 WHERE|x", second})) << number;
    }
}

TEST_F(Listing, EmptyChainIssuesTheHeadingOnly) {
    ready({}, 4);
    EXPECT_EQ(mv().list_where_clause(&record), 0);
    EXPECT_EQ(issued(), (std::vector<std::string>{"66 4"}));
    host().reset();
    clause.set_count = false;              // the formatter leaves the preset count
    EXPECT_EQ(mv().list_where_clause(&record), 0);
    EXPECT_EQ(issued(), (std::vector<std::string>{"66 1"}));
}

TEST_F(Listing, EmptyLineIsIssuedWithLengthZero) {
    ready({{1, ""}}, 1);
    mv().list_where_clause(&record);
    ASSERT_EQ(host().messages.size(), 2u);
    EXPECT_EQ(host().messages[1].count, 0);
    EXPECT_EQ(host().messages[1].prefix, "WHERE");
}

TEST_F(Listing, NullRecordCallsNothing) {
    EXPECT_EQ(mv().list_where_clause(nullptr), 0);
    EXPECT_TRUE(host().service_calls.empty());
}

TEST_F(Listing, FailedPoolIsReturnedAndNothingIssued) {
    for (int32_t status : {-1, -17, INT32_MIN}) {
        host().reset();
        recorder::diag().pool_create_status = status;
        EXPECT_EQ(mv().list_where_clause(&record), status);
        EXPECT_EQ(calls(), (std::vector<std::string>{"host_pool_create"}));
    }
}

TEST_F(Listing, FailedFormatReleasesThePool) {
    for (int32_t status : {-1, -3, INT32_MIN}) {
        host().reset();
        ready({{1, "never"}}, 1, status);
        EXPECT_EQ(mv().list_where_clause(&record), status);
        EXPECT_TRUE(host().messages.empty());
        EXPECT_EQ(calls(), (std::vector<std::string>{"host_pool_create", "host_where_format",
                                                     "host_pool_destroy"}));
        EXPECT_EQ(recorder::diag().live_pools, 0);
    }
}

// The formatter takes one block per line from the listing's pool; a refused
// one fails the listing before anything is issued.
TEST_F(Listing, FormatterPoolRefusingALineFailsTheListing) {
    for (int64_t refused : {1, 2, 3}) {
        host().reset();
        recorder::diag().created_pool_refuses = refused;
        clause.conditions = {"a = 1", "b = 2", "c = 3"};
        EXPECT_EQ(mv().list_where_clause(&record), rzh::where_format_no_memory) << refused;
        EXPECT_TRUE(host().messages.empty());
        EXPECT_EQ(calls(), (std::vector<std::string>{"host_pool_create", "host_where_format",
                                                     "host_pool_destroy"}));
        EXPECT_EQ(recorder::diag().live_pools, 0);
    }
}

TEST_F(Listing, PositiveFormatStatusCountsAsSuccess) {
    ready({{1, "x"}}, 1, 5);
    EXPECT_EQ(mv().list_where_clause(&record), 0);
    EXPECT_EQ(issued(), (std::vector<std::string>{"66 1", "67 WHERE|x"}));
}

TEST_F(Listing, HostFormatterNumbersAndWrapsConditions) {
    clause.conditions = {"name = 'Smith'",
                         "city LIKE 'San%' OR city LIKE 'Los%' OR city LIKE 'New%' OR city LIKE "
                         "'Las%' OR city LIKE 'Fort%'",
                         "age > 30"};
    EXPECT_EQ(mv().list_where_clause(&record), 0);
    const std::vector<std::string> expected = {
        "66 4",
        "67 WHERE|name = 'Smith'",
        "67   and|city LIKE 'San%' OR city LIKE 'Los%' OR city LIKE 'New%' OR city LIKE",
        "67      |'Las%' OR city LIKE 'Fort%'",
        "67   and|age > 30",
    };
    EXPECT_EQ(issued(), expected);
}

}  // namespace
