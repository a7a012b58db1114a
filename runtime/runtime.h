// The runtime's insides, shared by its own files and by the recording
// test host, which gives the module the same services with logs and
// failure injection on top. Programs use include/ruraziz/host.h only.
#pragma once

#include <ruraziz/host.h>
#include <ruraziz/ruraziz.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

// host.h names the module's numbers for programs that do not include
// ruraziz.h; the runtime hands them to the module as they are.
#define RZH_SAME(ours, modules) static_assert(int64_t(ours) == int64_t(modules), #ours " is " #modules);
RZH_SAME(RZH_LIKE_MODE_TRANSIENT,    LIKE_MODE_TRANSIENT)
RZH_SAME(RZH_LIKE_MODE_CACHED,       LIKE_MODE_CACHED)
RZH_SAME(RZH_LIKE_MODE_RECOMPILE,    LIKE_MODE_RECOMPILE)
RZH_SAME(RZH_LIKE_MODE_RELEASE,      LIKE_MODE_RELEASE)
RZH_SAME(RZH_LIKE_MODE_PREPARE,      LIKE_MODE_PREPARE)
RZH_SAME(RZH_STATUS_ESCAPE_SEQUENCE, RZ_STATUS_ESCAPE_SEQUENCE)
RZH_SAME(RZH_STATUS_ESCAPE_LENGTH,   RZ_STATUS_ESCAPE_LENGTH)
RZH_SAME(RZH_FATAL_NO_MEMORY,        RZ_FATAL_NO_MEMORY)
RZH_SAME(RZH_FATAL_NO_SEGMENT,       RZ_FATAL_NO_SEGMENT)
RZH_SAME(RZH_LEAF_NAME,              WHERE_LEAF_NAME)
RZH_SAME(RZH_LEAF_NUMBER,            WHERE_LEAF_NUMBER)
RZH_SAME(RZH_LEAF_TEXT,              WHERE_LEAF_TEXT)
RZH_SAME(RZH_LEAF_OTHER_NAME,        WHERE_LEAF_OTHER_NAME)
RZH_SAME(RZH_LEAF_FIELD,             WHERE_LEAF_FIELD)
RZH_SAME(RZH_LEAF_COLUMN,            WHERE_LEAF_COLUMN)
RZH_SAME(RZH_FIRST_OPERATOR_KIND,    WHERE_FIRST_OPERATOR_KIND)
RZH_SAME(RZH_INLINE_CHILDREN,        WHERE_INLINE_CHILDREN)
RZH_SAME(RZH_NAME_CAPACITY,          WHERE_NAME_CAPACITY)
#undef RZH_SAME
static_assert(std::is_same_v<rzh_node, where_node>, "a tree node is the module's record");

// ---- Pools -------------------------------------------------------------------

// Each block is preceded by its header: the pool keeps its live blocks in
// a ring, so it can count them, check a released block is its own and
// free all that are left when it is destroyed.
struct rzh_block_header {
    rzh_block_header *previous;
    rzh_block_header *next;
    rzh_pool *owner;
    size_t size;
};

struct rzh_pool {
    memory_pool object;                 // first: what the module is given
    rzh_allocator allocator;
    rzh_block_header live;              // the ring's head, not a block
    int64_t live_blocks;
    int64_t live_bytes;
    int64_t limit;
    bool locked;                        // shared by threads: every use takes mutex
    std::mutex mutex;
    rzh_like_site *sites;               // its live LIKE sites (the site registry's lock)
};

// One loaded module; its fields are set before any caller sees it.
struct rzh_module {
    void *library = nullptr;            // null for an entry linked into the program
    rid_ovad_fn entry = nullptr;
    host_vector *vector = nullptr;
    image_information *image = nullptr;
    const module_vector *entries = nullptr;
    int64_t users = 0;                  // 0: closed, the record kept for stale handles
    std::string path;                   // as first opened; "" for a linked entry
};

namespace rzh {

// A pool whose every operation is locked, for the one a module load shares.
rzh_pool *create_shared_pool();
inline memory_pool *object_of(rzh_pool *pool) { return &pool->object; }
inline rzh_pool *pool_of(memory_pool *object) { return reinterpret_cast<rzh_pool *>(object); }
// The runtime's pool behind object, or null for a host's own memory_pool.
rzh_pool *runtime_pool_of(memory_pool *object);

// ---- Text --------------------------------------------------------------------

// UTF-8 to UTF-16 units, each invalid byte becoming U+FFFD.
int32_t utf8_unit_count(const char *text, int32_t byte_length);
int32_t utf8_to_units(const char *text, int32_t byte_length, uint16_t *units, int32_t capacity);
std::u16string to_units(const std::string &text);
// The sets of conversion kernels this CPU can run (the one chosen at
// start-up is the last), and a switch to one of them by name: for tests,
// while no other thread converts.
std::vector<std::string> text_kernel_names();
bool use_text_kernels(const std::string &name);

void upcase_ascii(char *bytes, int32_t count);

// A LIKE pattern and its escape respelled under an escape whose unit's
// low byte is 0, so that its compiled nodes are reused by calls that pass
// no escape text (like_respell.cpp); false, and nothing written, when the
// escape is not one unit or the pattern misuses it.
bool respell_under_zero_low_byte(const char *pattern, int32_t pattern_length, const char *escape,
                                 int32_t escape_length, std::string &pattern_out, std::string &escape_out);

// ---- Messages ----------------------------------------------------------------

// The host's wording of the module's messages.
std::string listing_heading(int64_t line_count);
std::string listing_line(const char *prefix, const char *text, int64_t length);
const char *escape_error_text(int32_t status);
rzh_result result_of_status(int32_t status);

// ---- The WHERE formatter and the printer -------------------------------------

// What a where_clause's format value points to in the runtime.
struct where_conditions {
    const char *const *conditions;
    size_t count;
};

struct numbered_line {
    int32_t number;
    std::string text;
};

// Conditions numbered from 1 and wrapped to width less the room of a prefix.
std::vector<numbered_line> format_conditions(const char *const *conditions, size_t count,
                                             int32_t width);
// Links the lines as where_line blocks taken from pool; where_format_no_memory
// when the pool refuses one (the lines so far stay in the pool).
constexpr int32_t where_format_no_memory = -2;
constexpr int32_t pool_create_no_memory = -2;
int32_t link_lines(memory_pool *pool, const std::vector<numbered_line> &lines, where_line **first);

// The host's print formats: %4d and %d (int64), %*s and %*v (int64 count,
// then characters), %c (int64), %8b (eight characters), %g (double), %'
// (an apostrophe, no argument), %% (a percent sign).
void append_print_format(std::string *out, const char *format, va_list ap);

struct kind_name {
    int32_t kind;
    const char *name;
};
std::span<const kind_name> kind_names();
const char *kind_name_of(int32_t kind);

// The child of node at index, from the tree that owns node (null if none).
where_node *tree_child(const rzh_tree *tree, const where_node *node, int32_t index);

// ---- Modules -----------------------------------------------------------------

// The table of services by vector and slot a host_vector points to. A
// host's rows are the service list expanded with its prefix:
//     #define RZ_HOST_SERVICE_PREFIX my_
//     #define RZ_HOST_SERVICE_ROW RZH_SERVICE_ROW
//     #include <ruraziz/host_services.h>
struct service_row {
    int vector;
    int slot;
    host_service_fn service;
};
#define RZH_SERVICE_ROW(vector, slot, function) \
    rzh::service_row{vector, slot, reinterpret_cast<host_service_fn>(&function)},
class service_table {
public:
    service_table(std::span<const service_row> rows, host_service_fn unbound);
    host_service_fn **tables() { return tables_; }

private:
    host_service_fn *tables_[RZ_VECTOR_COUNT];
    std::vector<host_service_fn> slots_[RZ_VECTOR_COUNT];
    std::vector<host_service_fn> unbound_;
};

// Loads path (once per file) and registers it against vector (null: the
// runtime's own), which must outlive the load; a file already loaded
// against another vector fails. On failure the reason is the thread's
// message.
rzh_result open_module(const char *path, host_vector *vector, rzh_module **out);
// The same for an entry linked into the program (fuzzing, coverage).
rzh_result attach_entry(rid_ovad_fn entry, host_vector *vector, rzh_module **out);
const module_vector *entries_of(const rzh_module *module);
// A handle a call may go through: not null, not closed.
inline bool usable(const rzh_module *module) { return module && module->entries; }
// A call refused for a null or closed module or a null out-pointer, with
// a message that says which.
rzh_result refused_handles(const rzh_module *module);
image_information *image_of(const rzh_module *module);
void *library_of(const rzh_module *module);   // the loader's handle

// Registration calls host_register_vector; a host's service hands what it
// was given on here. false: not the module's interface.
bool note_registration(int32_t interface_id, module_vector *vector);

// ---- Prepared LIKE sites -----------------------------------------------------

enum class site_life : int32_t { unused, live, destroyed, pool_gone, module_gone };

}  // namespace rzh

// A prepared site's record, kept by the runtime (like_sites.cpp) and never
// freed while it is loaded, so that every handle, live or ended, points at
// one. The request is built once, pointing at the site's copies of the
// pattern and escape, which live in pool with the compiled pattern.
struct rzh_like_site {
    like_request request;               // first, as evaluate's argument leads back here;
                                        // mode 1 on slot
    like_evaluate_fn evaluate;          // slot 8, or dead_site_evaluate once the site ended
    int *holder;                        // the answer's place of the row holding it, else null
    const rzh_module *module;
    memory_pool *pool;                  // the texts' and the compiled pattern's
    rzh_pool *lister;                   // the runtime pool that lists it, else null
    rzh_like_site *previous;            // in lister's list
    rzh_like_site *next;                // in lister's list, or in the queue of ended records
    char *texts;                        // the pattern's copy, then the escape's
    int64_t texts_size;
    void *slot;                         // the module's compiled pattern
    rzh::site_life life;
};
static_assert(offsetof(rzh_like_site, request) == 0);

namespace rzh {

inline constexpr char site_in_use[] =
    "the LIKE site is in use: a row on it runs on another thread, or a fatal error interrupted one";

// A record for a new site of module with its blocks in pool, live and in
// pool's list; null when no memory. Its request, texts and slot are the
// caller's to fill.
rzh_like_site *take_site_record(const rzh_module *module, memory_pool *pool);
// The ends of sites: destroyed (the record alone; its blocks are released
// already), with their pool (before its blocks go), with their module
// (before its code goes). Each ended record answers misuse.
void end_site(rzh_like_site *site);
void end_pool_sites(rzh_pool *pool);
void end_module_sites(const rzh_module *module);
// A row (or a create or destroy) holds the site while holder is not null:
// taking it sets holder if it was null, in one atomic step, and leaving
// sets it null again, so that what one holder wrote and read of the site
// is seen whole by the next. false: another holds it.
[[gnu::always_inline]] inline bool take_site(rzh_like_site *site, int *holder) {
    int *idle = nullptr;
    return __atomic_compare_exchange_n(&site->holder, &idle, holder, false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_RELAXED);
}
[[gnu::always_inline]] inline int *holder_of(const rzh_like_site *site) {
    return __atomic_load_n(&site->holder, __ATOMIC_RELAXED);
}
[[gnu::always_inline]] inline void leave_site(rzh_like_site *site) {
    __atomic_store_n(&site->holder, nullptr, __ATOMIC_RELEASE);
}
[[gnu::always_inline]] inline bool site_held(const rzh_like_site *site) { return holder_of(site) != nullptr; }

// Why a site may not be used or destroyed now (ended, or a call holds
// it), or null.
const char *site_refusal(const rzh_like_site *site);
// An ended site's slot 8: no answer, the reason as the row's misuse.
int32_t dead_site_evaluate(like_request *request);

// ---- The calling thread ------------------------------------------------------

// One call into the module, as the services that call back see it.
struct print_target {
    rzh_line_fn line;
    void *user;
    std::string *open_line;
    bool line_open;
};

// Hands one finished line to the target's callback, the current call
// marked meanwhile as waiting on it (the callback may call the runtime).
void hand_line(const print_target &target, const char *text, size_t length);

struct call {
    call *previous;
    print_target *target;               // listing and dump output
    const rzh_tree *tree;               // the dump's children
    print_context *context;             // the dump's, for slots 4 and 5
    rzh_kind_name_fn kind_name;         // the dump's names of the host's own kinds, or null
    bool in_callback;                   // the caller's line callback runs (and may start a row)
};

// Everything the runtime keeps per thread, in one object with a constant
// initializer and no destructor, so that a call reaches it with a single
// thread-local access and no first-use guard.
//
// A LIKE row needs nothing of a call record (its services are the text
// conversion, and status and fatal errors on its failures), so it pushes
// none: a row runs whenever the module runs and the innermost call is not
// an entered one (or is one waiting on its line callback, which may start
// a row). The status the module sets through host_set_status then goes to
// module_status, which stays 0 until a row's failure is taken from it.
struct thread_state {
    call *current = nullptr;            // the innermost call into the module
    const char *message = nullptr;      // null: ""; a static text, or a copy finish_copied keeps
    int32_t status = 0;
    int32_t module_status = 0;          // host_set_status during a LIKE row, until taken
    // What a row keeps across slot 8 here rather than in saved registers;
    // read only by the row that wrote them, right after the call.
    int *row_answer = nullptr;          // the answer's place
    rzh_like_site *row_site = nullptr;  // a site row's site
    const char *misuse = nullptr;       // a dead site's evaluate: why the row is refused
    rzh_fatal_fn handler = nullptr;
    void *handler_user = nullptr;
};
extern thread_local constinit thread_state state;

// Whether the module, running now, runs a LIKE row (rather than an entered
// call's job).
inline bool row_runs(const thread_state &t) { return !t.current || t.current->in_callback; }

// How a LIKE row other than a site's enters the module (a site's holds
// its site: rzh_like_site_match); *answer gets 1 or 0. Slot 8
// answers 1 or 0, so its low bit is the answer, and the runtime's promise
// holds whatever a module returns.
template <typename Call>
[[gnu::always_inline]] inline void like_row(thread_state &t, int *answer, Call &&call) {
    t.row_answer = answer;
    const int32_t value = call();
    answer = t.row_answer;
    *answer = value & 1;
}

// The status the module set during the row just ended (0: none).
[[gnu::always_inline]] inline int32_t take_module_status(thread_state &t) {
    const int32_t status = t.module_status;
    if (status != 0) [[unlikely]] t.module_status = 0;
    return status;
}

// A call's success, as rzh_thread_status and rzh_thread_message give it.
[[gnu::always_inline]] inline void succeeded(thread_state &t) {
    t.message = nullptr;
    t.status = 0;
}

// What keeps the thread from showing a success with nothing left behind
// by a LIKE row: the message and the two adjacent statuses in one value,
// 0 when a row following a success need write nothing.
[[gnu::always_inline]] inline uint64_t touched(const thread_state &t) {
    static_assert(offsetof(thread_state, module_status) == offsetof(thread_state, status) + 4);
    uint64_t statuses;
    __builtin_memcpy(&statuses, &t.status, sizeof statuses);
    return reinterpret_cast<uintptr_t>(t.message) | statuses;
}

// RZH_OK given as a value the caller has just found to be 0, in the
// register that holds it, rather than as a constant made again.
[[gnu::always_inline]] inline rzh_result ok_from(uint64_t zero) {
    asm("" : "+r"(zero));
    return static_cast<rzh_result>(zero);
}

// The one way into the module for every other call: it is the thread's
// current one from here to the end of the scope (or to a fatal error,
// which leaves it itself before the handler may jump past this frame).
class entered {
public:
    entered(thread_state &t, call &c) : thread_(t), call_(c) {
        c.previous = t.current;
        t.current = &c;
    }
    ~entered() { thread_.current = call_.previous; }
    entered(const entered &) = delete;
    entered &operator=(const entered &) = delete;

private:
    thread_state &thread_;
    call &call_;
};

inline call *current_call() { return state.current; }

// The thread's results, as rzh_thread_status and rzh_thread_message give
// them. finish keeps message itself (a static text); finish_copied a copy.
rzh_result finish(rzh_result result, int32_t status, const char *message);
rzh_result finish_copied(rzh_result result, int32_t status, const std::string &message);

// A fault the calling program cannot recover from in place (the module's
// host_fatal_error, a block released into a pool that did not give it):
// leaves the current call, makes message the thread's, and runs the
// thread's fatal handler with code, or the default one, which prints and
// aborts.
[[noreturn]] void fatal(uint32_t code, rzh_result result, const char *message);

}  // namespace rzh
