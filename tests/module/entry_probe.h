// The pieces both register probes of the host-call entries share: every
// entry with its vector and slot, and a host whose vector table the probe
// fills one slot at a time.
#pragma once

#include "shell/host_services.h"

#include <vector>

extern "C" image_information *rid_ovad(host_vector *host, void *module_data);

namespace entry_probe {

struct entry_row {
    const char *name;
    int vector;
    int slot;
    void *entry;
};

#define RZ_HOST_SERVICE(name, vector, slot, result, args) {#name, vector, slot, reinterpret_cast<void *>(&name)},
#define RZ_HOST_SERVICE_NORETURN(name, vector, slot, args) {#name, vector, slot, reinterpret_cast<void *>(&name)},
const entry_row entry_rows[] = {
#include <ruraziz/host_services.def>
};
#undef RZ_HOST_SERVICE
#undef RZ_HOST_SERVICE_NORETURN

struct probe_host {
    std::vector<host_service_fn> slots[RZ_VECTOR_COUNT];
    host_service_fn *tables[RZ_VECTOR_COUNT];
    uint8_t flags[RZ_VECTOR_COUNT]{};
    host_vector vector{};
    probe_host() {
        for (int v = 0; v < RZ_VECTOR_COUNT; v++) {
            slots[v].assign(332, nullptr);
            tables[v] = slots[v].data();
        }
        vector.vector_table = tables;
        vector.vector_used_flags = flags;
        rid_ovad(&vector, nullptr);
    }
};

}  // namespace entry_probe
