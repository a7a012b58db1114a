// Loading a module the way the host system does: find rid_ovad by name,
// hand it the host_vector, follow image_information to the registration
// list and call each module_register.

#include "host/library_loader.h"
#include "host/reference_host.h"

#include <cstring>

namespace refhost {

// Opens a library, finds its entry and has register_entry run the module's registration, which
// reports back through the shared host object. Once the library is open, each failure closes it
// before returning. Success leaves it open, with its handle in out.
bool load_module(const std::string &path, loaded_module *out, std::string *error) {
    std::string reason;
    void *handle = library_open(path, &reason);
    if (!handle) {
        *error = "cannot load module " + path + ": " + reason;
        return false;
    }
    auto entry = reinterpret_cast<rid_ovad_fn>(library_symbol(handle, RZ_ENTRY_NAME));
    if (!entry) {
        *error = "module " + path + " has no entry " RZ_ENTRY_NAME;
        library_close(handle);
        return false;
    }
    if (!register_entry(entry, out, error)) {
        *error = "module " + path + ": " + *error;
        library_close(handle);
        return false;
    }
    // Set last because register_entry overwrites all of *out, with a null handle.
    out->handle = handle;
    return true;
}

bool register_entry(rid_ovad_fn entry, loaded_module *out, std::string *error) {
    host &h = the_host();
    static int module_data_token;
    image_information *image = entry(&h.vector, &module_data_token);
    if (!image || image->magic != RZ_IMAGE_MAGIC ||
        std::strcmp(image->tag, "ZAQ_Image_Information=") != 0) {
        *error = "no valid image information";
        return false;
    }
    // Cleared first, so a vector left by an earlier module cannot pass the check after the loop.
    h.registered_vector = nullptr;
    intptr_t result = 0;
    // A null pointer ends the list. An empty list calls nothing, leaves registered_vector null and
    // so fails below.
    for (registration_record **record = image->registration_list; *record; record++)
        result = (*record)->module_register(0, 0, 0, 0);
    if (!h.registered_vector || result < 0) {
        *error = "the entry vector was not registered";
        return false;
    }
    *out = {nullptr, image, h.registered_vector, result};
    return true;
}

}  // namespace refhost
