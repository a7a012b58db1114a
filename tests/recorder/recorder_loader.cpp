// Loading a module for the recording host: the runtime's loader and module
// table, with the recording host's vector.

#include "recorder/recorder.h"

namespace recorder {
namespace {

bool registered(rzh_result result, const rzh_module *module, loaded_module *out, std::string *error) {
    if (result != RZH_OK) {
        *error = rzh_thread_message();
        return false;
    }
    *out = {rzh::library_of(module), module, rzh::image_of(module), rzh::entries_of(module)};
    return true;
}

}  // namespace

bool load_module(const std::string &path, loaded_module *out, std::string *error) {
    rzh_module *module = nullptr;
    const rzh_result result = rzh::open_module(path.c_str(), &the_host().vector, &module);
    return registered(result, module, out, error);
}

bool register_entry(rid_ovad_fn entry, loaded_module *out, std::string *error) {
    rzh_module *module = nullptr;
    const rzh_result result = rzh::attach_entry(entry, &the_host().vector, &module);
    return registered(result, module, out, error);
}

}  // namespace recorder
