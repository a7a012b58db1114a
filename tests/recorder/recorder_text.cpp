// Text services of the recording host: the runtime's conversion, with each
// widening noted.

#include "recorder/recorder.h"
#include "recorder/recorder_services.h"

extern "C" {

int32_t recorder_host_text_length(const char *text, int32_t byte_length) {
    recorder::the_host().note("host_text_length");
    return rzh::utf8_unit_count(text, byte_length);
}

int32_t recorder_host_text_widen(const char *text, int32_t, int32_t byte_length, uint16_t *units,
                            int32_t capacity, int32_t flags) {
    recorder::host &h = recorder::the_host();
    // With logging off the whole record is skipped, so no string is built for the call.
    if (h.log_calls) {
        h.note("host_text_widen");
        // A null text, or a length of zero or below, is recorded as an empty text, while
        // byte_length keeps the value passed, so a -1 stays visible to the test.
        h.widen_calls.push_back({std::string(text ? text : "", byte_length > 0 && text
                                                                  ? static_cast<size_t>(byte_length)
                                                                  : 0),
                                 byte_length, capacity, flags});
    }
    return rzh::utf8_to_units(text, byte_length, units, capacity);
}

}  // extern "C"
