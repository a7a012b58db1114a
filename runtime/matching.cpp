// The LIKE and sounds-like calls.

#include "runtime/runtime.h"

namespace {

int answer_of(int32_t value) { return value != 0 ? 1 : 0; }

}  // namespace

extern "C" {

rzh_result rzh_like(const rzh_module *module, rzh_pool *pool, const char *subject,
                    int32_t subject_length, const char *pattern, int32_t pattern_length,
                    const char *escape, int32_t escape_length, int32_t mode, void **cache_slot,
                    int *matched) {
    if (!module || !matched) [[unlikely]] return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    // Every field written once, the reserved ones zero.
    like_request request{pool ? rzh::object_of(pool) : module->vector->like_pool,
                         subject, subject_length, 0, pattern, pattern_length, 0, escape,
                         escape_length, mode, cache_slot, 0, 0};
    // The thread's state is reached once; the services the module calls
    // back during the call find the same object.
    rzh::thread_state &t = rzh::state;
    rzh::call c{};
    int32_t answer;
    {
        rzh::entered in(t, c);
        answer = module->entries->like_evaluate(&request);
    }
    *matched = answer_of(answer);
    const int32_t status = request.status != 0 ? request.status : c.status;
    t.status = status;
    if (status == 0) [[likely]] {
        t.message = "";
        return RZH_OK;
    }
    t.message = rzh::escape_error_text(status);
    return rzh::result_of_status(status);
}

rzh_result rzh_sounds_like(const rzh_module *module, const char *first, int32_t first_length,
                           const char *second, int32_t second_length, int *alike) {
    if (!module || !alike) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    rzh::call c{};
    {
        rzh::entered in(rzh::state, c);
        *alike = answer_of(module->entries->sounds_like(first, first_length, second, second_length));
    }
    return rzh::finish(RZH_OK, 0, "");
}

}  // extern "C"
