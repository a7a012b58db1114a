// The message service: the listing's heading and lines in the host's
// wording, handed to the current call's line callback.

#include "runtime/runtime.h"
#include "runtime/services.h"

#include <cstdio>

namespace rzh {

// Builds the listing's text and passes it to the current call's line callback, with the message
// number choosing the format and the types of the variable arguments.
std::string listing_heading(int64_t line_count) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "WHERE clause (%lld line%s):",
                  static_cast<long long>(line_count), line_count == 1 ? "" : "s");
    return buffer;
}

std::string listing_line(const char *prefix, const char *text, int64_t length) {
    std::string line = prefix ? prefix : "";
    line += ' ';
    // Null or empty text still gives a line: the prefix and one space.
    if (text && length > 0) line.append(text, static_cast<size_t>(length));
    return line;
}

void hand_line(const print_target &target, const char *text, size_t length) {
    call *c = current_call();
    if (!c) return target.line(target.user, text, length);
    const bool waiting = c->in_callback;
    c->in_callback = true;
    target.line(target.user, text, length);
    c->in_callback = waiting;
}

}  // namespace rzh

extern "C" int32_t rzh_service_host_message(void *, int32_t, int32_t number, ...) {
    rzh::call *c = rzh::current_call();
    if (!c || !c->target || !c->target->line) return 0;
    va_list ap;
    va_start(ap, number);
    std::string text;
    if (number == RZ_MESSAGE_LISTING_HEADING) {
        text = rzh::listing_heading(va_arg(ap, int64_t));
    } else if (number == RZ_MESSAGE_LISTING_LINE) {
        const char *prefix = va_arg(ap, const char *);
        const int64_t length = va_arg(ap, int64_t);
        text = rzh::listing_line(prefix, va_arg(ap, const char *), length);
    }
    va_end(ap);
    if (number == RZ_MESSAGE_LISTING_HEADING || number == RZ_MESSAGE_LISTING_LINE)
        rzh::hand_line(*c->target, text.data(), text.size());
    return 0;
}
