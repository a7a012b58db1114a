// Listing and printing services of the reference host (neutral for now).

#include "host/reference_host.h"
#include "host/services.h"

extern "C" {

int32_t ref_host_pool_create(void **pool_handle, int32_t, int32_t, int32_t, void *) {
    refhost::the_host().note("host_pool_create");
    *pool_handle = new refhost::pool();
    return 0;
}

int32_t ref_host_pool_destroy(void *pool_handle) {
    refhost::the_host().note("host_pool_destroy");
    delete static_cast<refhost::pool *>(pool_handle);
    return 0;
}

int32_t ref_host_where_format(void *, void *, int32_t, int32_t, int32_t *, where_line **) {
    refhost::the_host().note("host_where_format");
    return 0;
}

int32_t ref_host_print_mode(void *, int32_t) { return 0; }
int32_t ref_host_print(void *, const char *, ...) { return 0; }
int32_t ref_host_print_line(void *, const char *, ...) { return 0; }
int32_t ref_host_print_end(void *) { return 0; }
where_node *ref_host_node_child(const where_node *, int32_t) { return nullptr; }
const char *ref_host_node_type_name(print_context *, int32_t, char *) { return nullptr; }
print_context *ref_host_print_context(void *, intptr_t, intptr_t, intptr_t) { return nullptr; }
print_destination *ref_host_print_destination(intptr_t, int32_t, intptr_t, intptr_t) {
    return nullptr;
}

}  // extern "C"
