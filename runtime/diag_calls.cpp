// The calls that list a WHERE clause and dump an expression tree.

#include "runtime/runtime.h"

#include <memory>

extern "C" {

// Both calls check their arguments, set up the print target and call record on their own stack,
// and enter the module through its entry table. The printing services reach those objects through
// the calling thread, so they must outlive the module call. The inner braces end the guard's life
// before finish records the outcome.
rzh_result rzh_list_where(const rzh_module *module, const char *const *conditions, size_t count,
                          rzh_line_fn line, void *user) {
    if (!rzh::usable(module) || !line || (count && !conditions)) return rzh::refused_handles(module);
    rzh::where_conditions value{conditions, count};
    auto clause = std::make_unique<where_clause>();
    clause->format_value = &value;
    std::string open_line;
    rzh::print_target target{line, user, &open_line, false};
    rzh::call c{};
    c.target = &target;
    int32_t status;
    {
        rzh::entered in(rzh::state, c);
        status = rzh::entries_of(module)->list_where_clause(clause.get());
    }
    if (status == 0) return rzh::finish(RZH_OK, 0, "");
    const bool no_memory = status == rzh::where_format_no_memory;
    return rzh::finish(no_memory ? RZH_ERROR_NO_MEMORY : RZH_ERROR_MODULE_STATUS, status,
                       no_memory ? "no memory for the listing" : "the listing failed");
}

rzh_result rzh_dump_tree(const rzh_module *module, rzh_pool *pool, const rzh_tree *tree,
                         const rzh_node *root, rzh_line_fn line, void *user) {
    return rzh_dump_tree_named(module, pool, tree, root, nullptr, line, user);
}

rzh_result rzh_dump_tree_named(const rzh_module *module, rzh_pool *pool, const rzh_tree *tree,
                               const rzh_node *root, rzh_kind_name_fn kind_name,
                               rzh_line_fn line, void *user) {
    if (!rzh::usable(module) || !pool || !line) return rzh::refused_handles(module);
    if (tree && rzh_tree_result(tree) != RZH_OK)
        return rzh::finish(rzh_tree_result(tree), 0, "a node of the tree could not be made");
    std::string open_line;
    rzh::print_target target{line, user, &open_line, false};
    print_context context{};
    context.target = &target;
    context.pool = rzh::object_of(pool);
    context.indent_column = DUMP_COLUMN_BETWEEN_DUMPS;
    rzh::call c{};
    c.target = &target;
    c.tree = tree;
    c.context = &context;
    c.kind_name = kind_name;
    {
        rzh::entered in(rzh::state, c);
        rzh::entries_of(module)->dump_where_tree(&context, root);
    }
    if (!context.indent_buffer) return rzh::finish(RZH_ERROR_NO_MEMORY, 0, "no memory for the dump");
    context.pool->release(context.pool, context.indent_buffer, DUMP_INDENT_BUFFER_SIZE, RZ_RELEASE_FLAGS);
    return rzh::finish(RZH_OK, 0, "");
}

}  // extern "C"
