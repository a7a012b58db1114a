// Filter runs checked by the rows they keep: each operator, values as
// numbers or texts, NULL, columns of any name, nesting.

#include "tests/tool/tool_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

namespace {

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
            if (r.out.find(std::string("\n") + id) == std::string::npos) continue;
            if (!ids.empty()) ids += ',';
            ids += id[0];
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

// The bundled sample, filtered: the header and exactly the sample's own
// lines for which the condition holds, byte for byte, so the output is the
// same on every platform (no CR is added on Windows).
TEST_F(Tool, FilterOfTheSampleKeepsItsLinesByteForByte) {
    const std::string sample = read(RURAZIZ_SOURCE_DIR "/cli/sample/people.csv");
    ASSERT_FALSE(sample.empty());
    struct field_test {
        const char *where;
        const char *column;
        bool (*holds)(const std::string &field);
    };
    const field_test cases[] = {
        {"city like 'San%'", "city", [](const std::string &f) { return f.rfind("San", 0) == 0; }},
        {"city not like '%o%'", "city", [](const std::string &f) { return f.find('o') == std::string::npos; }},
        {"age > 60", "age", [](const std::string &f) { return std::stoi(f) > 60; }},
        {"name like '% Li'", "name", [](const std::string &f) { return f.size() > 3 && f.compare(f.size() - 3, 3, " Li") == 0; }},
    };
    for (const field_test &c : cases) {
        SCOPED_TRACE(c.where);
        std::string expected;
        size_t kept = 0, column = 0;
        std::istringstream lines(sample);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
            const bool header = expected.empty();
            if (header) column = std::find(fields.begin(), fields.end(), c.column) - fields.begin();
            if (header || c.holds(fields.at(column))) expected += line + "\n", kept += !header;
        }
        const run_result r = run({"filter", "--where", c.where, RURAZIZ_SOURCE_DIR "/cli/sample/people.csv"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_GT(kept, 10u);
        EXPECT_EQ(r.out, expected);
    }
}

// The ids (first field) of the records in a filter's output, header left out.
std::string ids_of(const std::string &out) {
    std::string ids;
    size_t at = out.find('\n');
    while (at != std::string::npos && at + 1 < out.size()) {
        const size_t end = out.find_first_of(",\n", at + 1);
        if (!ids.empty()) ids += ',';
        ids += out.substr(at + 1, end - at - 1);
        at = out.find('\n', at + 1);
    }
    return ids;
}

struct where_case {
    const char *where;
    const char *ids;
};

// Filter runs checked by the ids of the rows they keep.
class Filter : public Tool {
protected:
    void expect_ids(const std::string &csv, const std::vector<where_case> &cases) {
        for (const where_case &c : cases) {
            SCOPED_TRACE(c.where);
            const run_result r = run({"filter", "--where", c.where}, csv);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ids_of(r.out), c.ids) << r.out;
        }
    }
};

TEST_F(Filter, AFieldIsANumberOnlyWhenItIsDecimal) {
    const std::string csv =
        "id,v\n"
        "1,NaN\n2,nan\n3,inf\n4,0x1F\n5, 42\n6,42 \n7,-1.5e3\n8,1e400\n9,+7\n10,.5\n11,5.\n12,1e\n13,-1e400\n14,1e-400\n" +
        ("15,1" + std::string(400, '0') + "\n") + ("16,0." + std::string(400, '0') + "1\n") + "17,1e99999999999999999999\n";
    expect_ids(csv, {
        {"v = 99", ""},                              // NaN is a text, equal to no number
        {"v >= 1e308 and v <= -1e308", ""},
        {"v = 42", "5,6"},                           // blanks around a number are trimmed
        {"v < 0", "7,13"},
        {"v > 1e308", "1,2,3,8,15,17"},              // texts compare as texts: 'N' > '1'
        {"v = 31", ""},                              // hex is not a number
        {"v = 7 or v = 0.5 or v = 5", "9,10,11"},
        {"v = 0", ""},                               // too small for a double, and still not zero
        {"v > 0 and v < 1e-300", "4,12,14,16"},      // and the texts 0x1F and 1e, by their bytes
        {"v = 'NaN'", "1"},
        {"v = '0x1F'", "4"},
        {"v between -1e400 and -1e308", "13"},
    });
}

TEST_F(Filter, AnEmptyFieldIsNull) {
    const char csv[] = "id,x,t\n1,,\n2,1,a\n3,2,b\n";
    expect_ids(csv, {
        {"x = 1", "2"},
        {"x <> 1", "3"},
        {"not (x = 1)", "3"},                        // unknown stays unknown under NOT
        {"x is null", "1"},
        {"x is not null", "2,3"},
        {"x in (1, 2)", "2,3"},
        {"x not in (1)", "3"},
        {"x between 0 and 9", "2,3"},
        {"x not between 1 and 1", "3"},
        {"t like '%'", "2,3"},
        {"t not like 'a'", "3"},
        {"t =* 'a'", "2"},
        {"x = 1 or id = 1", "1,2"},                  // unknown OR true is true
        {"not (x = 1 and id = 1)", "2,3"},           // false AND unknown is false
        {"not (x = 5 or id = 2)", "3"},
        {"x = t", ""},
        {"x", "2,3"},
    });
}

// Numbers compare exactly at any size: no two different decimals are equal
// because they round to the same double.
TEST_F(Filter, NumbersCompareExactlyAtAnySize) {
    const char csv[] =
        "id,v\n1,1234567890123456789\n2,1234567890123456790\n3,1234567890123456788\n"
        "4,9007199254740992\n5,9007199254740993\n6,0.1000000000000000000001\n7,-1234567890123456789\n"
        "8,12345678901234567890123456789012345678901234567890\n9,1.234567890123456789e18\n";
    expect_ids(csv, {
        {"v = 1234567890123456789", "1,9"},
        {"v > 1234567890123456788", "1,2,8,9"},
        {"v < 1234567890123456789 and v > 1e18", "3"},
        {"v = 9007199254740992", "4"},
        {"v = 9007199254740993", "5"},
        {"v in (9007199254740993, 1234567890123456790)", "2,5"},
        {"v between 1234567890123456788 and 1234567890123456789", "1,3,9"},
        {"v > 0.1 and v < 0.2", "6"},
        {"v = 0.1", ""},
        {"v = -1234567890123456789.000", "7"},
        {"v > 12345678901234567890123456789012345678901234567889", "8"},
    });
}

// Random integers of up to 30 digits, each written in one of several
// spellings of its value; = and < agree with the integers' true order.
TEST_F(Filter, NumberComparisonsFollowTheExactOrderOnRandomValues) {
    std::mt19937 random(20);
    struct value {
        bool negative;
        std::string digits;             // no leading zeros; "0" for zero
    };
    const auto make = [&] {
        const size_t length = 1 + random() % 30;
        std::string digits(1, static_cast<char>('1' + random() % 9));
        for (size_t i = 1; i < length; i++) digits += static_cast<char>('0' + random() % 10);
        if (random() % 10 == 0) digits.assign(1, '0');
        return value{digits != "0" && random() % 3 == 0, digits};
    };
    const auto less = [](const value &a, const value &b) {
        if (a.negative != b.negative) return a.negative;
        const bool magnitude_less = a.digits.size() != b.digits.size() ? a.digits.size() < b.digits.size()
                                                                       : a.digits < b.digits;
        const bool magnitude_equal = a.digits == b.digits;
        return a.negative ? !magnitude_less && !magnitude_equal : magnitude_less;
    };
    // The same value as "007", "7.00", "0.7e1" or "70e-1".
    const auto spell = [&](const value &v) {
        std::string d = v.digits, sign = v.negative ? "-" : "";
        switch (random() % 4) {
        case 0: return sign + "00" + d;
        case 1: return sign + d + ".000";
        case 2: return sign + "0." + d + "e" + std::to_string(d.size());
        default: return sign + d + "0e-1";
        }
    };
    std::vector<value> values;
    std::string csv = "id,v\n";
    for (int i = 0; i < 200; i++) {
        values.push_back(i > 0 && random() % 8 == 0 ? values[random() % values.size()] : make());
        csv += std::to_string(i) + "," + spell(values.back()) + "\n";
    }
    for (int round = 0; round < 6; round++) {
        const value &k = values[random() % values.size()];
        const std::string constant = spell(k);
        std::vector<where_case> cases;
        std::string below, same;
        // Appended in two steps: GCC 12 warns falsely (-Wrestrict) on "," + id here.
        const auto add_id = [](std::string &ids, size_t id) {
            if (!ids.empty()) ids += ',';
            ids += std::to_string(id);
        };
        for (size_t i = 0; i < values.size(); i++) {
            if (less(values[i], k)) add_id(below, i);
            if (!less(values[i], k) && !less(k, values[i])) add_id(same, i);
        }
        const std::string lt = "v < " + constant, eq = "v = " + constant;
        expect_ids(csv, {{lt.c_str(), below.c_str()}, {eq.c_str(), same.c_str()}});
    }
}

TEST_F(Filter, InAndBetweenFollowTheNumberRule) {
    const char csv[] = "id,v\n1,10\n2,9\n3,abc\n4,10.0\n5,b\n";
    expect_ids(csv, {
        {"v in (10, 'abc')", "1,3,4"},
        {"v in ('10')", "1"},                        // a string constant is a text
        {"v not in (9, 10)", "3,5"},
        {"v between 9 and 10", "1,2,4"},
        {"v between 'a' and 'az'", "3"},
        {"v not between 9.5 and 100", "2,3,5"},
        {"v in (id, 3)", ""},
        {"v in (id, 9) and id <> 3", "2"},
        {"v between 1 and 2 or v between 'b' and 'c'", "5"},
    });
}

TEST_F(Filter, ColumnsOfAnyName) {
    const char csv[] = "id,first name,2024,naïve,Straße,a\"b,and\n1,Ada,7,José,x,q,y\n2,Bob,,Jo,y,r,z\n";
    expect_ids(csv, {
        {"\"first name\" = 'Ada'", "1"},
        {"\"2024\" > 1", "1"},
        {"naïve = 'José'", "1"},
        {"Straße = 'y'", "2"},
        {"\"a\"\"b\" = 'r'", "2"},
        {"\"and\" = 'z'", "2"},
    });
}

TEST_F(Tool, NoNestingDepthCrashes) {
    const std::string deep = std::string(15000, '(') + "a = 1" + std::string(15000, ')');
    std::string nots;
    for (int i = 0; i < 15000; i++) nots += "not ";
    for (const std::string command : {"filter", "list", "dump"}) {
        for (const std::string &where : {deep, nots + "a = 1"}) {
            SCOPED_TRACE(command);
            const run_result r = command == "filter" ? run({command, "--where", where}, "a\n1\n") : run({command, where});
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("nested more than 1000 levels deep"), std::string::npos) << r.err.substr(0, 200);
        }
    }
    const std::string limit = std::string(999, '(') + "a = 1" + std::string(999, ')');
    const run_result r = run({"filter", "--where", limit}, "a\n1\n2\n");
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 200);
    EXPECT_EQ(r.out, "a\n1\n");
}

}  // namespace
