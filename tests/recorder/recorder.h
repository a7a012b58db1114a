// The recording host: the runtime's services, vectors and pools with a
// log of what the module does with them, failure injection, and the trees
// and printers tests need. Tests, benchmarks and fuzzers load the real
// module through it, by the runtime's loader and module table.
#pragma once

#include "runtime/runtime.h"

#include <ruraziz/ruraziz.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace recorder {

struct pool_call {
    bool allocate;                      // false: release
    int64_t size;
    uint32_t flags;
    void *block;
};

// A runtime pool that records the module's calls and can be told to
// refuse an allocation.
class pool {
public:
    pool();
    ~pool();                            // frees whatever is still live
    pool(const pool &) = delete;
    pool &operator=(const pool &) = delete;

    memory_pool *object() { return &object_.ops; }
    static pool *from(memory_pool *object);

    void refuse_allocation(int64_t k) { refuse_at_ = k ? allocations_ + k : 0; }
    void record_calls(bool on) { recording_ = on; }
    int64_t live_blocks() const { return rzh_pool_live_blocks(blocks_); }
    int64_t live_bytes() const { return rzh_pool_live_bytes(blocks_); }
    int64_t allocations() const { return allocations_; }
    int64_t releases() const { return releases_; }
    const std::vector<pool_call> &calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }

    void reset();                       // frees every live block, forgets all counts

    void *allocate(int64_t size, uint32_t flags);
    void release(void *block, int64_t size, uint32_t flags);

private:
    struct layout {
        memory_pool ops;                // the module sees only this
        pool *owner;
    } object_;
    rzh_pool *blocks_ = nullptr;        // where the blocks really come from
    std::vector<pool_call> calls_;
    int64_t allocations_ = 0;
    int64_t releases_ = 0;
    int64_t refuse_at_ = 0;
    bool recording_ = true;
};

struct message {
    void *context;
    int32_t group;
    int32_t number;
    int32_t status;                     // the host_set_status code before it, or 0
    int64_t count;                      // number 66
    std::string prefix;                 // number 67
    std::string text;                   // number 67
};

struct widen_call {
    std::string text;
    int32_t byte_length;
    int32_t capacity;
    int32_t flags;
};

// The host's own wording of a module message.
std::string message_text(const message &m);

// The escape text of a LIKE request: none (null), or text and length as given.
struct like_escape {
    const char *text = nullptr;
    int32_t length = 0;
    static like_escape of(const std::string *s) {
        return s ? like_escape{s->data(), static_cast<int32_t>(s->size())} : like_escape{};
    }
};

inline like_request make_like_request(memory_pool *pool, const std::string &subject,
                                      const std::string &pattern, like_escape escape,
                                      int32_t mode, void **cache_slot) {
    like_request r{};
    r.pool = pool;
    r.subject = subject.data();
    r.subject_length = static_cast<int32_t>(subject.size());
    r.pattern = pattern.data();
    r.pattern_length = static_cast<int32_t>(pattern.size());
    r.escape = escape.text;
    r.escape_length = escape.length;
    r.mode = mode;
    r.cache_slot = cache_slot;
    return r;
}

struct loaded_module {
    void *handle = nullptr;             // the loader's, for looking up symbols
    const rzh_module *module = nullptr;
    image_information *image = nullptr;
    const module_vector *vector = nullptr;
};

class host {
public:
    host();
    ~host();
    host(const host &) = delete;
    host &operator=(const host &) = delete;

    host_vector vector{};
    uint8_t used_flags[RZ_VECTOR_COUNT]{};
    host_message_record message_record{};

    // What the host records, cleared by reset().
    std::vector<const char *> service_calls;   // entry names, in call order
    std::vector<message> messages;
    std::vector<widen_call> widen_calls;
    int32_t upcase_calls = 0;
    bool log_calls = true;

    // What registration saw and answers.
    const module_vector *registered_vector = nullptr;
    void *registered_module_data = nullptr;
    intptr_t registered_d = 0;
    intptr_t register_result = 1;
    intptr_t vector_request_args[4]{};
    intptr_t vector_request_result = 0;

    pool &like_pool() { return like_pool_; }
    void reset();                       // clears logs and flags, frees the LIKE pool's blocks
    void note(const char *service) {
        if (log_calls) service_calls.push_back(service);
    }

    int32_t pending_status = 0;

private:
    pool like_pool_;
    struct service_tables;
    std::unique_ptr<service_tables> tables_;
};

// The one host of this process (the services find it here).
inline host &the_host() {
    static host instance;
    return instance;
}

// Loads a module file, calls rid_ovad and each module_register, and returns
// what the module registered; on failure, false and a one-line reason.
bool load_module(const std::string &path, loaded_module *out, std::string *error);
// The same from an entry linked into the program (fuzzing, coverage).
bool register_entry(rid_ovad_fn entry, loaded_module *out, std::string *error);

// The runtime's text conversion, which the text services use.
using rzh::to_units;
using rzh::utf8_to_units;
using rzh::utf8_unit_count;
using rzh::text_kernel_names;
using rzh::use_text_kernels;

}  // namespace recorder

namespace recorder {

// A print target: the lines printed to it, and its mode switches.
struct print_target {
    std::vector<std::string> lines;
    std::string open_line;
    bool line_open = false;
    std::vector<int32_t> modes;
    int32_t print_calls = 0;            // every print service call on this target
};

// A print_context of the host's, with its target and the pool its
// indentation buffer comes from.
struct printer {
    print_target target;
    pool buffer_pool;
    print_context context{};
    printer() {
        context.target = &target;
        context.pool = buffer_pool.object();
    }
};

// The value a where_clause's format field points to: the conditions the
// host's formatter numbers and wraps, or a ready result for tests.
struct clause_text {
    std::vector<std::string> conditions;
    bool ready = false;                 // use the fields below as they are
    int32_t status = 0;
    int32_t count = 1;
    bool set_count = true;
    struct line {
        int32_t number;
        std::string text;
    };
    std::vector<line> lines;
};

// A runtime tree the recording host's child service can find; children
// from index 15 on are given to host_node_child.
class tree {
public:
    tree();
    ~tree();
    tree(const tree &) = delete;
    tree &operator=(const tree &) = delete;

    where_node *op(int16_t kind, int16_t number, const std::vector<where_node *> &children);
    where_node *name(int16_t kind, int16_t number, const std::string &name);   // kinds 1, 4, 21
    where_node *value(int16_t number, double value, int32_t date_kind = 0);
    where_node *text(int16_t number, const std::string &text);
    where_node *field(int16_t number, const std::string &name, int16_t width, int16_t decimals);
    where_node *leaf(int16_t kind, int16_t number);
    const rzh_tree *nodes() const { return nodes_; }

private:
    rzh_tree *nodes_ = nullptr;
};

struct child_request {
    const where_node *node;
    int32_t index;
    size_t lines_before;                // lines its target held when it was asked
};

struct diag_state {
    int32_t pool_create_status = 0;     // negative: host_pool_create fails with it
    int64_t created_pool_refuses = 0;   // k > 0: a created pool refuses its k-th block
    int64_t live_pools = 0;
    std::vector<void *> pool_create_args;   // message contexts given
    std::vector<int32_t> where_format_args; // width and height of each call
    std::unordered_map<int32_t, std::string> kind_names;
    std::vector<child_request> child_requests;
    print_target *child_target = nullptr;   // whose line count child requests note
    std::unordered_map<void *, print_context *> contexts_by_handle;
    print_destination destination{};
    intptr_t last_context_args[4]{};
    intptr_t last_destination_args[4]{};
};

diag_state &diag();
void reset_diag();

// The host's display names of node kinds, and its default table.
const std::unordered_map<int32_t, std::string> &default_kind_names();

}  // namespace recorder
