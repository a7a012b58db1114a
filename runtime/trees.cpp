// Expression trees: where_node records owned by an rzh_tree, an operator's
// children past the inline ones kept beside it, and the node-child service
// that finds them for the dump.
//
// A builder that cannot make its node returns null, and the tree keeps
// that result (rzh_tree_result); a dump of the tree then answers it.

#include "runtime/runtime.h"
#include "runtime/services.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

// Builds expression trees node by node and keeps everything they point to alive until the tree is
// destroyed. The builders go through add_node, which fills a new node by a callback, hands it to
// the tree and returns a borrowed pointer that can serve as a child of a later operator. Children
// are therefore made before their parent. Those that don't fit in the operator's node go to
// extra_children under its address, where tree_child finds them when the module asks through the
// current call.
struct rzh_tree {
    std::vector<std::unique_ptr<where_node>> nodes;
    std::vector<std::unique_ptr<std::string>> texts;
    std::unordered_map<const where_node *, std::vector<where_node *>> extra_children;
    rzh_result result = RZH_OK;         // the first node that could not be made
};

namespace {

// The tree keeps its first failure, while the thread's state takes each new one. A null tree has
// nowhere to keep it, so only the thread learns of it.
where_node *refused(rzh_tree *tree, rzh_result result, const char *message) {
    if (tree && tree->result == RZH_OK) tree->result = result;
    rzh::finish(result, 0, message);
    return nullptr;
}

template <typename Make>
where_node *add_node(rzh_tree *tree, int16_t kind, int16_t number, Make &&make) {
    if (!tree) return refused(tree, RZH_ERROR_ARGUMENT, "");
    try {
        auto node = std::make_unique<where_node>();
        node->kind = kind;
        node->node_number = number;
        // Filling comes before the hand-over, so if make throws, unique_ptr frees the node and
        // nodes is unchanged.
        make(node.get());
        tree->nodes.push_back(std::move(node));
        rzh::finish(RZH_OK, 0, "");
        // The vector may move its unique_ptrs as it grows, but the nodes stay put, so addresses
        // given out earlier remain good.
        return tree->nodes.back().get();
    } catch (const std::bad_alloc &) {
        return refused(tree, RZH_ERROR_NO_MEMORY, "no memory for a tree node");
    }
}

// Cuts a name longer than WHERE_NAME_CAPACITY and writes no terminator, so readers must go by the
// returned length. A null name counts as empty.
int16_t copy_name(char *to, const char *name, size_t length) {
    const size_t kept = name ? std::min(length, size_t{WHERE_NAME_CAPACITY}) : 0;
    if (kept) std::memcpy(to, name, kept);
    return static_cast<int16_t>(kept);
}

}  // namespace

namespace rzh {

// Answers only for children past the inline ones; a lower index gives null, as does one past the
// end. With N inline places, child N + 1 is extra child 1.
where_node *tree_child(const rzh_tree *tree, const where_node *node, int32_t index) {
    if (!tree || index < WHERE_INLINE_CHILDREN) return nullptr;
    auto it = tree->extra_children.find(node);
    const size_t extra = static_cast<size_t>(index - WHERE_INLINE_CHILDREN);
    if (it == tree->extra_children.end() || extra >= it->second.size()) return nullptr;
    return it->second[extra];
}

}  // namespace rzh

extern "C" {

where_node *rzh_service_host_node_child(const where_node *node, int32_t index) {
    // The service receives no tree, so it takes the one held by the thread's current call; outside
    // a call the answer is null.
    rzh::call *c = rzh::current_call();
    return c ? rzh::tree_child(c->tree, node, index) : nullptr;
}

rzh_result rzh_tree_create(rzh_tree **tree) {
    if (!tree) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    *tree = new (std::nothrow) rzh_tree;
    if (!*tree) return rzh::finish(RZH_ERROR_NO_MEMORY, 0, "no memory for a tree");
    return rzh::finish(RZH_OK, 0, "");
}

// Ends the life of every node and text the tree gave out; a null tree is allowed.
void rzh_tree_destroy(rzh_tree *tree) { delete tree; }

rzh_result rzh_tree_result(const rzh_tree *tree) { return tree ? tree->result : RZH_ERROR_ARGUMENT; }

rzh_node *rzh_tree_operator(rzh_tree *tree, int16_t kind, int16_t number,
                            rzh_node *const *children, int32_t count) {
    if (count < 0 || (count && !children)) return refused(tree, RZH_ERROR_ARGUMENT, "");
    return add_node(tree, kind, number, [&](where_node *node) {
        node->body.op.child_count = count;
        for (int32_t i = 0; i < count; i++) {
            if (i < WHERE_INLINE_CHILDREN)
                node->body.op.children[i] = children[i];
            else
                tree->extra_children[node].push_back(children[i]);
        }
    });
}

rzh_node *rzh_tree_name(rzh_tree *tree, int16_t kind, int16_t number, const char *name,
                        size_t length) {
    return add_node(tree, kind, number, [&](where_node *node) {
        if (kind == WHERE_LEAF_COLUMN)
            node->body.column.name_length = copy_name(node->body.column.name, name, length);
        else
            node->body.named.name_length = copy_name(node->body.named.name, name, length);
    });
}

rzh_node *rzh_tree_number(rzh_tree *tree, int16_t number, double value, int32_t date_kind) {
    return add_node(tree, WHERE_LEAF_NUMBER, number, [&](where_node *node) {
        node->body.number.value = value;
        node->body.number.date_kind = date_kind;
    });
}

rzh_node *rzh_tree_text(rzh_tree *tree, int16_t number, const char *text, size_t length) {
    return add_node(tree, WHERE_LEAF_TEXT, number, [&](where_node *node) {
        tree->texts.push_back(std::make_unique<std::string>(text ? text : "", text ? length : 0));
        node->body.text.text = tree->texts.back()->data();
        node->body.text.text_length = static_cast<int32_t>(tree->texts.back()->size());
    });
}

rzh_node *rzh_tree_field(rzh_tree *tree, int16_t number, const char *name, size_t length,
                         int16_t width, int16_t decimals) {
    return add_node(tree, WHERE_LEAF_FIELD, number, [&](where_node *node) {
        node->body.field.name_length = copy_name(node->body.field.name, name, length);
        node->body.field.width = width;
        node->body.field.decimals = decimals;
    });
}

rzh_node *rzh_tree_leaf(rzh_tree *tree, int16_t kind, int16_t number) {
    return add_node(tree, kind, number, [](where_node *) {});
}

}  // extern "C"
