// The module's face to the host: the exported rid_ovad, the static image
// block that leads the host to module_register, and the module_vector.
//
// Everything here is constant-initialised (constinit), so loading the
// library runs no code of ours; the records are writable because the host
// may write the leading words of the module_vector.

#include "shell/host_services.h"
#include "shell/module_entries.h"

#ifndef RURAZIZ_BUILD_DATE
#error "RURAZIZ_BUILD_DATE must be defined by the build (Mmm dd yyyy)"
#endif

extern "C" {
constinit host_vector *ruraziz_host_vector = nullptr;
}

namespace {

constinit void *module_data_value = nullptr;

constexpr char legal_notice[] =
    "ruraziz WHERE-processing module. Copyright 2026 the ruraziz developers.";

intptr_t module_register(intptr_t, intptr_t, intptr_t, intptr_t d);

struct image_block {
    image_information info;
    registration_record *list[2];       // directly behind the block, at 0x70
};
static_assert(offsetof(image_block, list) == 0x70);

constinit module_vector entry_vector = {
    {0, 0, 0, 0},
#define RZ_MODULE_ENTRY(slot, name, result, args) name,
#define RZ_MODULE_ENTRY_AGAIN(slot, name, function) function,
#include <ruraziz/module_entries.def>
#undef RZ_MODULE_ENTRY
#undef RZ_MODULE_ENTRY_AGAIN
    {0, 0},
};

// The fixed values of both records (the marker, 1024, 4, 15, 8, "001")
// are what the host expects to find there; their meaning is the host's.
constinit registration_record registration = {
    {0x00, 0x00, 0xFF, 0xFF},
    1024,
    1024,
    {'r', 'u', 'r', 'a', 'z', 'i', 'z', ' '},
    0,
    module_register,
    4,
    0x525A0001,                         // identification values of this build line
    0x00010000,
    15,
};

constinit image_block image = {
    {
        "ZAQ_Image_Information=",
        RZ_IMAGE_MAGIC,
        8,
        "1.00",
        "RZ.1.00.0000.001",
        RURAZIZ_BUILD_DATE,
        image.list,
        legal_notice,
        "001",
    },
    {&registration, nullptr},
};

intptr_t module_register(intptr_t, intptr_t, intptr_t, intptr_t d) {
    return host_register_vector(RZ_INTERFACE_ID, &entry_vector, module_data_value, d);
}

}  // namespace

extern "C" __attribute__((visibility("default")))
image_information *rid_ovad(host_vector *host, void *module_data) {
    ruraziz_host_vector = host;
    module_data_value = module_data;
    return &image.info;
}

intptr_t forward_vector_request(intptr_t, intptr_t b, intptr_t c, intptr_t d) {
    return host_vector_request(RZ_INTERFACE_ID, b, c, d);
}
