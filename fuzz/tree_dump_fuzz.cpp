// The tree dump: random trees up to 30 levels deep and 20 children per
// operator, null children, every leaf kind, a pool that may refuse the
// buffer. Every tree prints one line per node down to level 25 and one
// overflow line per node at level 26, and leaves the context as it found it.

#include "fuzz/fuzz_support.h"

namespace {

struct builder {
    input_reader *in;
    recorder::tree *tree;
    int16_t next_number = 1;
    int budget = 400;                   // nodes in one tree

    where_node *node(int level, size_t *expected_lines) {
        if (level <= 26) (*expected_lines)++;   // at level 26, the overflow line
        const uint8_t choice = in->byte();
        if (budget-- <= 0 || choice % 9 == 0) return nullptr;
        const int16_t number = next_number++;
        if (choice % 3 == 0 && level < 30) {
            const int children = in->small(21);
            std::vector<where_node *> list;
            size_t child_lines = 0;
            for (int i = 0; i < children; i++) list.push_back(node(level + 1, &child_lines));
            if (level < 26) *expected_lines += child_lines;
            return tree->op(static_cast<int16_t>(36 + in->small(20)), number, list);
        }
        switch (in->small(8)) {
        case 0: return tree->name(1, number, in->text(40));
        case 1: return tree->value(number, static_cast<int8_t>(in->byte()) * 1.5, in->small(6) - 1);
        case 2: return tree->text(number, in->text(40));
        case 3: return tree->name(4, number, in->text(40));
        case 4: return tree->field(number, in->text(40), static_cast<int16_t>(in->byte()), in->small(9));
        case 5: return tree->name(21, number, in->text(40));
        default: return tree->leaf(static_cast<int16_t>(in->small(40) - 4), number);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const module_vector &m = fuzzed_module();
    input_reader in(data, size);
    recorder::tree tree;
    recorder::printer printer;
    if (in.byte() % 16 == 0) printer.buffer_pool.refuse_allocation(1);
    builder b{&in, &tree};
    size_t expected_lines = 0;
    const where_node *root = b.node(0, &expected_lines);

    for (int dump = 0; dump < 2; dump++) {
        printer.target.lines.clear();
        m.dump_where_tree(&printer.context, root);
        if (!printer.context.indent_buffer) {
            FUZZ_CHECK(printer.target.print_calls == 0);
            return 0;
        }
        FUZZ_CHECK(printer.target.lines.size() == expected_lines);
        FUZZ_CHECK(printer.context.indent_column == -9);
        for (int i = 0; i < DUMP_INDENT_BUFFER_SIZE; i++) FUZZ_CHECK(printer.context.indent_buffer[i] == ' ');
        FUZZ_CHECK(printer.buffer_pool.live_blocks() == 1);
    }
    return 0;
}
