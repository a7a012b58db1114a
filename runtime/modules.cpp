// The table of loaded modules: one load per file, counted users, locked.
//
// The module keeps the one host_vector it was given per load, so a file
// is registered once and every open of it shares that load. Files are told
// apart by the loader's handle, not by the path's spelling.
//
// A record outlives its last close, marked closed, so that a second close
// or a call through the stale handle is reported rather than reading freed
// memory; the next load of the same path (or entry) takes the record
// again, so a program that opens and closes one file in a loop keeps one.

#include "runtime/image_check.h"
#include "runtime/loader.h"
#include "runtime/runtime.h"
#include "runtime/services.h"

#include <cstring>
#include <memory>

namespace {

constexpr int slots_per_vector = 332;   // one past the highest slot in use

// The runtime's own vector, one per load it registers.
struct runtime_vector {
    host_vector vector{};
    uint8_t used_flags[RZ_VECTOR_COUNT]{};
    host_message_record message_record{};
    rzh_pool *like_pool = nullptr;
    ~runtime_vector() { rzh_pool_destroy(like_pool); }
};

const rzh::service_row runtime_rows[] = {
#define RZ_HOST_SERVICE_PREFIX rzh_service_
#define RZ_HOST_SERVICE_ROW RZH_SERVICE_ROW
#include <ruraziz/host_services.h>
};

rzh::service_table &runtime_services() {
    static rzh::service_table table(runtime_rows, &rzh_unbound_service);
    return table;
}

struct loaded {
    std::unique_ptr<rzh_module> module;
    std::unique_ptr<runtime_vector> own_vector;   // null when the host gave its own
};

struct module_table {
    std::mutex lock;
    std::vector<loaded> modules;
};

module_table &table() {
    static module_table t;
    return t;
}

bool is_open(const rzh_module *m) { return m->users > 0; }

rzh_module *find(module_table &t, void *library, rid_ovad_fn entry) {
    for (const loaded &l : t.modules) {
        rzh_module *m = l.module.get();
        if (is_open(m) && (library ? m->library == library : (!m->library && m->entry == entry)))
            return m;
    }
    return nullptr;
}

// The closed record a new load of path (or of entry) takes again, or null.
loaded *closed_record(module_table &t, const char *path, void *library, rid_ovad_fn entry) {
    for (loaded &l : t.modules)
        if (!is_open(l.module.get()) &&
            (library ? l.module->path == path : l.module->path.empty() && l.module->entry == entry))
            return &l;
    return nullptr;
}

thread_local const module_vector *registered = nullptr;
int module_data_token;

bool valid_image(const image_information *image) {
    return image && image->magic == RZ_IMAGE_MAGIC &&
           std::strcmp(image->tag, "ZAQ_Image_Information=") == 0;
}

rzh_result not_a_module(const char *path, const std::string &what) {
    return rzh::finish_copied(RZH_ERROR_NOT_A_MODULE, 0, "module " + std::string(path) + ": " + what);
}

// rid_ovad, then each registration record; the module registers its
// entry vector through host_register_vector.
rzh_result register_module(rzh_module *m, const char *path) {
    rzh::call c{};                      // not a LIKE row, for the services it may call
    rzh::entered in(rzh::state, c);
    m->image = m->entry(m->vector, &module_data_token);
    if (!valid_image(m->image)) return not_a_module(path, "no valid image information");
    registered = nullptr;
    intptr_t result = 0;
    for (registration_record **record = m->image->registration_list; record && *record; record++)
        result = (*record)->module_register(0, 0, 0, 0);
    m->entries = registered;
    if (!m->entries || result < 0) return not_a_module(path, "the entry vector was not registered");
    return RZH_OK;
}

// Adds a user to the load of library/entry, or makes the load (t locked).
rzh_result join_or_load(module_table &t, const char *path, void *library, rid_ovad_fn entry,
                        host_vector *vector, rzh_module **out) {
    if (rzh_module *m = find(t, library, entry)) {
        if (vector && m->vector != vector)
            return rzh::finish_copied(RZH_ERROR_LOAD, 0, "module " + std::string(path) + ": already loaded for another host");
        m->users++;
        *out = m;
        return RZH_OK;
    }
    std::unique_ptr<runtime_vector> own;
    if (!vector) {
        own = std::make_unique<runtime_vector>();
        own->like_pool = rzh::create_shared_pool();
        if (!own->like_pool) return rzh::finish(RZH_ERROR_NO_MEMORY, 0, "no memory for the module's pool");
        own->vector.vector_table = runtime_services().tables();
        own->vector.vector_used_flags = own->used_flags;
        own->message_record.message_context = &own->message_record;
        own->vector.message_record = &own->message_record;
        own->vector.like_pool = rzh::object_of(own->like_pool);
        vector = &own->vector;
    }
    loaded *record = closed_record(t, path, library, entry);
    auto made = record ? std::move(record->module) : std::make_unique<rzh_module>();
    rzh_module *m = made.get();
    *m = {library, entry, vector, nullptr, nullptr, 0, library ? path : ""};
    const rzh_result r = register_module(m, path);
    if (r != RZH_OK) *m = {nullptr, entry, nullptr, nullptr, nullptr, 0, m->path};
    if (record) record->module = std::move(made);   // closed again if it failed
    if (r != RZH_OK) return r;
    m->users = 1;
    *out = m;
    if (record)
        record->own_vector = std::move(own);
    else
        t.modules.push_back({std::move(made), std::move(own)});
    return rzh::finish(RZH_OK, 0, "");
}

loaded *record_of(module_table &t, const rzh_module *m) {
    for (loaded &l : t.modules)
        if (l.module.get() == m) return &l;
    return nullptr;
}

rzh_result closed_already() {
    return rzh::finish(RZH_ERROR_ARGUMENT, 0, "the module was closed already");
}

}  // namespace

namespace rzh {

service_table::service_table(std::span<const service_row> rows, host_service_fn unbound)
    : unbound_(slots_per_vector, unbound) {
    for (auto &t : tables_) t = unbound_.data();
    for (const service_row &row : rows) {
        if (slots_[row.vector].empty()) {
            slots_[row.vector] = unbound_;
            tables_[row.vector] = slots_[row.vector].data();
        }
        slots_[row.vector][row.slot] = row.service;
    }
}

// The rest of open_module, once the loader has mapped the file.
static rzh_result join_library(const char *path, void *library, host_vector *vector, rzh_module **out) {
    auto entry = reinterpret_cast<rid_ovad_fn>(rzh::loader::symbol(library, RZ_ENTRY_NAME));
    if (!entry) {
        rzh::loader::close(library);
        return not_a_module(path, "no entry " RZ_ENTRY_NAME);
    }
    module_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    const bool known = find(t, library, entry) != nullptr;
    const rzh_result r = join_or_load(t, path, library, entry, vector, out);
    // The table keeps the loader's first reference to each file only.
    if (known || r != RZH_OK) rzh::loader::close(library);
    return r;
}

rzh_result open_module(const char *path, host_vector *vector, rzh_module **out) {
    if (out) *out = nullptr;
    if (!path || !out) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    if (!*path) return rzh::finish(RZH_ERROR_LOAD, 0, "cannot load module: the path is empty");
    // A bare name is checked, and loaded, as the file the loader's search
    // would take, so that a bad file there is refused like any other.
    const std::string found = rzh::image::is_bare_name(path) ? rzh::loader::search(path) : "";
    const char *file = found.empty() ? path : found.c_str();
    std::string reason = rzh::image::check_file(file);
    if (reason.empty()) {
        void *library = rzh::loader::open(file, &reason);
        if (library) return join_library(path, library, vector, out);
    }
    if (file != path) reason = found + ": " + reason;
    return rzh::finish_copied(RZH_ERROR_LOAD, 0, "cannot load module " + std::string(path) + ": " + reason);
}

rzh_result attach_entry(rid_ovad_fn entry, host_vector *vector, rzh_module **out) {
    if (out) *out = nullptr;
    if (!entry || !out) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    module_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return join_or_load(t, "linked into the program", nullptr, entry, vector, out);
}

const module_vector *entries_of(const rzh_module *module) { return module->entries; }
image_information *image_of(const rzh_module *module) { return module->image; }
void *library_of(const rzh_module *module) { return module->library; }

bool note_registration(int32_t interface_id, module_vector *vector) {
    if (interface_id != RZ_INTERFACE_ID) return false;
    registered = vector;
    return true;
}

}  // namespace rzh

extern "C" {

rzh_result rzh_module_open(const char *path, rzh_module **module) {
    return rzh::open_module(path, nullptr, module);
}

rzh_result rzh_module_close(rzh_module *module) {
    if (!module) return rzh::finish(RZH_OK, 0, "");
    module_table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    loaded *record = record_of(t, module);
    if (!record) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "not a module the runtime opened");
    if (!is_open(module)) return closed_already();
    if (--module->users > 0) return rzh::finish(RZH_OK, 0, "");
    rzh::end_module_sites(module);      // their slot 8 is about to go
    if (module->library) rzh::loader::close(module->library);
    module->library = nullptr;
    module->image = nullptr;
    module->entries = nullptr;
    module->vector = nullptr;
    record->own_vector.reset();
    return rzh::finish(RZH_OK, 0, "");
}

const char *rzh_module_release(const rzh_module *module) {
    if (!module) return "";
    if (!is_open(module)) return closed_already(), "";
    return module->image->release;
}

const char *rzh_module_build_date(const rzh_module *module) {
    if (!module) return "";
    if (!is_open(module)) return closed_already(), "";
    return module->image->build_date;
}

intptr_t rzh_service_host_register_vector(int32_t interface_id, module_vector *vector, void *,
                                          intptr_t) {
    return rzh::note_registration(interface_id, vector) ? 1 : -1;
}

}  // extern "C"
