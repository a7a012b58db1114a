// The names the dump prints for node kinds.

#include "runtime/runtime.h"
#include "runtime/services.h"

namespace {

constexpr rzh::kind_name runtime_kind_names[] = {
    {WHERE_LEAF_NAME,       "VAR"},     {WHERE_LEAF_NUMBER,     "NUM"},     {WHERE_LEAF_TEXT,       "STR"},
    {WHERE_LEAF_OTHER_NAME, "PARAM"},   {WHERE_LEAF_FIELD,      "FIELD"},   {WHERE_LEAF_COLUMN,     "COLUMN"},
    {RZH_KIND_AND,          "AND"},     {RZH_KIND_OR,           "OR"},      {RZH_KIND_NOT,          "NOT"},
    {RZH_KIND_EQ,           "EQ"},      {RZH_KIND_NE,           "NE"},      {RZH_KIND_LT,           "LT"},
    {RZH_KIND_GT,           "GT"},      {RZH_KIND_LE,           "LE"},      {RZH_KIND_GE,           "GE"},
    {RZH_KIND_LIKE,         "LIKE"},    {RZH_KIND_NOT_LIKE,     "NOTLIKE"}, {RZH_KIND_SOUNDS_LIKE,  "SOUNDS"},
    {RZH_KIND_IN,           "IN"},      {RZH_KIND_NOT_IN,       "NOTIN"},   {RZH_KIND_BETWEEN,      "BETWEEN"},
    {RZH_KIND_NOT_BETWEEN,  "NOTBTWN"}, {RZH_KIND_IS_NULL,      "ISNULL"},  {RZH_KIND_IS_NOT_NULL,  "NOTNULL"},
};

}  // namespace

namespace rzh {

// The span views static storage, so it stays valid and needs no copy.
std::span<const kind_name> kind_names() { return runtime_kind_names; }

// A kind with no row gives null, not a placeholder, so the caller must be ready for that.
const char *kind_name_of(int32_t kind) {
    for (const kind_name &k : runtime_kind_names)
        if (k.kind == kind) return k.name;
    return nullptr;
}

}  // namespace rzh

// A kind the runtime has no name for is the host's: the dump's own names, if any.
extern "C" const char *rzh_service_host_node_type_name(print_context *, int32_t kind, char *) {
    if (const char *name = rzh::kind_name_of(kind)) return name;
    rzh::call *dump = rzh::state.current;
    if (!dump || !dump->kind_name) return nullptr;
    // The host's callback may start a row of its own, as a line callback may.
    const bool waiting = dump->in_callback;
    dump->in_callback = true;
    const char *name = dump->kind_name(dump->target->user, kind);
    dump->in_callback = waiting;
    return name;
}
