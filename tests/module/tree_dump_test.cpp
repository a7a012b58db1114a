// The expression tree dump through slots 3, 4 and 5, compared line for
// line as one golden picture.

#include "tests/module/module_fixture.h"

#include <sstream>

namespace {

class TreeDump : public ModuleTest {
protected:
    recorder::tree tree;
    recorder::printer printer;

    std::string dump(const where_node *root) {
        printer.target.lines.clear();
        recorder::diag().child_target = &printer.target;
        mv().dump_where_tree(&printer.context, root);
        return picture();
    }
    std::string picture() const {
        std::string out;
        for (const std::string &line : printer.target.lines) out += line + "\n";
        return out;
    }
    bool buffer_all_blank() const {
        for (int i = 0; i < DUMP_INDENT_BUFFER_SIZE; i++)
            if (printer.context.indent_buffer[i] != ' ') return false;
        return true;
    }
    void TearDown() override {
        if (printer.context.indent_buffer) {
            EXPECT_TRUE(buffer_all_blank());
            EXPECT_EQ(printer.context.indent_column, -9);
        }
    }
    // A chain of one-child operators, depth levels deep, ending in last.
    where_node *chain(int depth, where_node *last) {
        where_node *node = last;
        for (int level = depth - 1; level >= 0; level--)
            node = tree.op(36, static_cast<int16_t>(level), {node});
        return node;
    }
};

constexpr int16_t AND = 36, GT = 42, EQ = 39, OP = 50;

TEST_F(TreeDump, TwoComparisonsJoinedByAnd) {
    where_node *gt = tree.op(GT, 2, {tree.name(1, 3, "x"), tree.value(4, 5)});
    where_node *eq = tree.op(EQ, 5, {tree.name(1, 6, "name"), tree.text(7, "A")});
    EXPECT_EQ(dump(tree.op(AND, 1, {gt, eq})),
              "   3                      /-VAR----(x)\n"
              "   2            /-GT-----|\n"
              "   4           |          \\-NUM----(5)\n"
              "   1  --AND----|\n"
              "   6           |          /-VAR----(name)\n"
              "   5            \\-EQ-----|\n"
              "   7                      \\-STR----('A')\n");
    EXPECT_EQ(printer.target.modes, (std::vector<int32_t>{-1, 0}));
}

TEST_F(TreeDump, MiddleOperandAndNullOperand) {
    recorder::diag().kind_names[OP] = "OP";
    EXPECT_EQ(dump(tree.op(OP, 1, {tree.name(1, 2, "a"), nullptr, tree.name(1, 3, "b")})),
              "   2            /-VAR----(a)\n"
              "   1  --OP-----|\n"
              "   0           |--empty-\n"
              "   3            \\-VAR----(b)\n");
}

TEST_F(TreeDump, SmallShapes) {
    EXPECT_EQ(dump(nullptr), "   0  --empty-\n");
    EXPECT_EQ(dump(tree.op(AND, 1, {})), "   1  --AND----|\n");
    where_node *negative = tree.op(AND, 1, {tree.name(1, 2, "x")});
    negative->body.op.child_count = -3;
    EXPECT_EQ(dump(negative), "   1  --AND----|\n");
    EXPECT_EQ(dump(tree.op(AND, 1, {tree.name(1, 2, "x")})),
              "   2            /-VAR----(x)\n"
              "   1  --AND----|\n");
    // One child below a first child: the lower bar column is blanked again.
    where_node *inner = tree.op(GT, 2, {tree.name(1, 3, "x")});
    EXPECT_EQ(dump(tree.op(AND, 1, {inner, tree.name(1, 4, "y")})),
              "   3                      /-VAR----(x)\n"
              "   2            /-GT-----|\n"
              "   1  --AND----|\n"
              "   4            \\-VAR----(y)\n");
}

TEST_F(TreeDump, ChildrenFromFifteenOnAreFetchedJustBeforePrinting) {
    std::vector<where_node *> children;
    for (int i = 0; i < 17; i++) {
        const std::string name = std::string("c").append(std::to_string(i));
        children.push_back(tree.name(1, static_cast<int16_t>(i + 2), name));
    }
    const where_node *root = tree.op(AND, 1, children);
    std::string expected = "   2            /-VAR----(c0)\n"
                           "   1  --AND----|\n";
    for (int i = 1; i < 16; i++) {
        char line[80];
        std::snprintf(line, sizeof line, "%4d           |--VAR----(c%d)\n", i + 2, i);
        expected += line;
    }
    expected += "  18            \\-VAR----(c16)\n";
    EXPECT_EQ(dump(root), expected);
    const auto &requests = recorder::diag().child_requests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].node, root);
    EXPECT_EQ(requests[0].index, 15);
    EXPECT_EQ(requests[0].lines_before, 16u);
    EXPECT_EQ(requests[1].index, 16);
    EXPECT_EQ(requests[1].lines_before, 17u);
}

TEST_F(TreeDump, NullChildFromTheHostIsEmpty) {
    std::vector<where_node *> children(16, nullptr);
    children[0] = tree.name(1, 2, "a");
    const std::string out = dump(tree.op(AND, 1, children));
    EXPECT_NE(out.find("   0            \\-empty-\n"), std::string::npos) << out;
}

std::string operator_line(int level, char branch) {
    char head[8];
    std::snprintf(head, sizeof head, "%4d ", level);
    return head + std::string(static_cast<size_t>(1 + 10 * level), ' ') + branch + "-AND----|";
}

TEST_F(TreeDump, TwentySevenLevelsPrintTheOverflowFirst) {
    const std::string out = dump(chain(27, tree.op(AND, 99, {tree.name(1, 100, "never")})));
    std::string expected = "...overflow tree print...\n";
    for (int level = 25; level >= 0; level--)
        expected += operator_line(level, level == 0 ? '-' : '/') + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(recorder::diag().child_requests.empty());
}

TEST_F(TreeDump, OperatorAtLevelTwentyFiveWithThreeChildren) {
    const std::string out = dump(chain(25, tree.op(AND, 25, {nullptr, nullptr, nullptr})));
    std::istringstream lines(out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_EQ(got.size(), 29u);
    EXPECT_EQ(got[0], "...overflow tree print...");
    EXPECT_EQ(got[1], operator_line(25, '/'));
    EXPECT_EQ(got[2], "...overflow tree print...");
    EXPECT_EQ(got[3], "...overflow tree print...");
    EXPECT_EQ(got[28], operator_line(0, '-'));
    // Children beyond fifteen of an overflowed node are never fetched.
    host().reset();
    dump(chain(26, tree.op(AND, 26, std::vector<where_node *>(17, nullptr))));
    EXPECT_TRUE(recorder::diag().child_requests.empty());
}

TEST_F(TreeDump, LeafValuesByKind) {
    const std::pair<where_node *, const char *> cases[] = {
        {tree.name(1, 1, "col"), "   1  --VAR----(col)"},
        {tree.name(4, 1, "p1"), "   1  --PARAM--(p1)"},
        {tree.value(1, 5, 0), "   1  --NUM----(5)"},
        {tree.value(1, 2.5, 1), "   1  --NUM----(2.5 DATE)"},
        {tree.value(1, 12, 2), "   1  --NUM----(12 TIME)"},
        {tree.value(1, 1e20, 3), "   1  --NUM----(1e+20 DATETIME)"},
        {tree.value(1, 7, 4), "   1  --NUM----(7)"},
        {tree.value(1, -7, -1), "   1  --NUM----(-7)"},
        {tree.text(1, "it's"), "   1  --STR----('it's')"},
        {tree.text(1, ""), "   1  --STR----('')"},
        {tree.field(1, "price", 8, 2), "   1  --FIELD--(price8.2)"},
        {tree.name(21, 1, "total"), "   1  --COLUMN-(total)"},
        {tree.leaf(0, 1), "   1  ---------"},
        {tree.leaf(5, 1), "   1  ---------"},
        {tree.leaf(20, 1), "   1  ---------"},
        {tree.leaf(35, 1), "   1  ---------"},
        {tree.leaf(-4, 1), "   1  ---------"},
    };
    for (const auto &[node, line] : cases)
        EXPECT_EQ(dump(node), std::string(line) + "\n") << "kind " << node->kind;
}

TEST_F(TreeDump, KindThirtySixIsAnOperator) {
    EXPECT_EQ(dump(tree.op(36, 1, {})), "   1  --AND----|\n");
}

TEST_F(TreeDump, LabelsTakeSevenCharactersOfTheName) {
    const std::pair<const char *, const char *> names[] = {
        {"SEVENCH", "   1  --SEVENCH|\n"},
        {"EIGHTCHR", "   1  --EIGHTCH|\n"},
        {"X", "   1  --X------|\n"},
        {"", "   1  ---------|\n"},
    };
    for (const auto &[name, line] : names) {
        recorder::diag().kind_names[OP] = name;
        EXPECT_EQ(dump(tree.op(OP, 1, {})), line) << name;
    }
    recorder::diag().kind_names.erase(OP);
    EXPECT_EQ(dump(tree.op(OP, 1, {})), "   1  ---------|\n");
}

TEST_F(TreeDump, RefusedBufferPrintsNothing) {
    printer.buffer_pool.refuse_allocation(1);
    dump(tree.op(AND, 1, {tree.name(1, 2, "x")}));
    EXPECT_EQ(printer.target.print_calls, 0);
    EXPECT_EQ(printer.context.indent_buffer, nullptr);
    EXPECT_TRUE(host().service_calls.empty());
    // The next dump tries again.
    EXPECT_EQ(dump(nullptr), "   0  --empty-\n");
    EXPECT_EQ(printer.buffer_pool.allocations(), 2);
}

TEST_F(TreeDump, OneContextServesSeveralDumps) {
    where_node *root = tree.op(AND, 1, {tree.name(1, 2, "a"), tree.name(1, 3, "b")});
    const std::string first = dump(root);
    EXPECT_EQ(printer.context.indent_column, -9);
    printer.context.indent_buffer[3] = '|';     // a stray mark is blanked by the next dump
    EXPECT_EQ(dump(root), first);
    EXPECT_EQ(printer.context.indent_column, -9);
    EXPECT_EQ(printer.buffer_pool.allocations(), 1);
    ASSERT_EQ(printer.buffer_pool.calls().size(), 1u);
    EXPECT_EQ(printer.buffer_pool.calls()[0].size, 255);
    EXPECT_EQ(printer.buffer_pool.calls()[0].flags, 0u);
}

TEST_F(TreeDump, ByDestinationAndByHandle) {
    where_node *root = tree.name(1, 1, "x");
    recorder::diag().destination.context = &printer.context;
    mv().dump_where_tree_to_destination(root, 999, 0x1111, -0x2222);
    EXPECT_EQ(picture(), "   1  --VAR----(x)\n");
    const intptr_t destination_args[4] = {0, 27, 0x1111, -0x2222};
    for (int i = 0; i < 4; i++) EXPECT_EQ(recorder::diag().last_destination_args[i], destination_args[i]);

    printer.target.lines.clear();
    int handle;
    recorder::diag().contexts_by_handle[&handle] = &printer.context;
    mv().dump_where_tree_by_handle(&handle, root, 0x3333, 0x7FFF000000000000);
    EXPECT_EQ(picture(), "   1  --VAR----(x)\n");
    const intptr_t context_args[4] = {reinterpret_cast<intptr_t>(&handle), 0, 0x3333,
                                      0x7FFF000000000000};
    for (int i = 0; i < 4; i++) EXPECT_EQ(recorder::diag().last_context_args[i], context_args[i]);
}

}  // namespace
