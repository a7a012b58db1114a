// The printer: the host's print formats, the print services writing lines
// to the current call's callback, and the print context of a dump.

#include "runtime/runtime.h"
#include "runtime/services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Formatted pieces gather in the target's open line until a line end hands it to the callback and
// empties it. A plain print leaves the line open, a line print finishes it together with what
// earlier prints left there, and the end service flushes only a line still open. Separately, the
// context services give out the current call's context, or a per-thread idle one when there is
// none.
void append_number(std::string *out, const char *format, long long value) {
    // A 64-bit decimal takes at most 20 characters with its sign, so nothing is cut.
    char number[32];
    std::snprintf(number, sizeof number, format, value);
    *out += number;
}

rzh::print_target *target_of(void *target) { return static_cast<rzh::print_target *>(target); }

void end_line(rzh::print_target *t) {
    if (t->line) rzh::hand_line(*t, t->open_line->data(), t->open_line->size());
    t->open_line->clear();
    t->line_open = false;
}

void append_formatted(void *target, const char *format, va_list ap) {
    rzh::append_print_format(target_of(target)->open_line, format, ap);
}

// What slots 4 and 5 print to outside a dump: a context whose pool
// refuses the buffer, so they print nothing.
void *refuse_block(memory_pool *, int64_t, uint32_t) { return nullptr; }
void release_nothing(memory_pool *, void *, int64_t, uint32_t) {}
memory_pool refusing_pool = {refuse_block, release_nothing};
thread_local print_context idle_context = [] {
    print_context c{};
    c.pool = &refusing_pool;
    return c;
}();
thread_local print_destination destination{};

print_context *dump_context() {
    rzh::call *c = rzh::current_call();
    return c && c->context ? c->context : &idle_context;
}

}  // namespace

namespace rzh {

// Integers are read as 64 bits, so callers must pass that width: 7 under %4d gives three spaces
// and 7.
void append_print_format(std::string *out, const char *format, va_list ap) {
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            *out += *p;
            continue;
        }
        p++;
        if (std::strncmp(p, "4d", 2) == 0) {
            append_number(out, "%4lld", static_cast<long long>(va_arg(ap, int64_t)));
            // Steps over the second character of the conversion; the loop steps over the last.
            p++;
        } else if (*p == 'd') {
            append_number(out, "%lld", static_cast<long long>(va_arg(ap, int64_t)));
        } else if (std::strncmp(p, "*s", 2) == 0 || std::strncmp(p, "*v", 2) == 0) {
            // A negative count becomes 0, since the cast to size_t would make it huge.
            const int64_t count = std::max<int64_t>(va_arg(ap, int64_t), 0);
            const char *chars = va_arg(ap, const char *);
            // Both arguments are already taken, so a null text prints nothing and later
            // conversions still line up.
            if (chars) out->append(chars, static_cast<size_t>(count));
            p++;
        } else if (*p == 'c') {
            *out += static_cast<char>(va_arg(ap, int64_t));
        } else if (std::strncmp(p, "8b", 2) == 0) {
            out->append(va_arg(ap, const char *), 8);
            p++;
        } else if (*p == 'g') {
            char number[64];
            std::snprintf(number, sizeof number, "%g", va_arg(ap, double));
            *out += number;
        } else if (*p == '\'' || *p == '%') {
            *out += *p;
        } else {
            *out += "<bad format>";
            // A format ending in a lone % stops here, before the loop steps past the terminator.
            if (!*p) break;
        }
    }
}

}  // namespace rzh

extern "C" {

int32_t rzh_service_host_print_mode(void *, int32_t) { return 0; }

int32_t rzh_service_host_print(void *target, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    append_formatted(target, format, ap);
    va_end(ap);
    // Set even when the text came out empty, so the end service then still emits a line.
    target_of(target)->line_open = true;
    return 0;
}

int32_t rzh_service_host_print_line(void *target, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    append_formatted(target, format, ap);
    va_end(ap);
    end_line(target_of(target));
    return 0;
}

int32_t rzh_service_host_print_end(void *target) {
    // After a line print nothing is open, so no blank line follows.
    if (target && target_of(target)->line_open) end_line(target_of(target));
    return 0;
}

print_context *rzh_service_host_print_context(void *, intptr_t, intptr_t, intptr_t) {
    return dump_context();
}

print_destination *rzh_service_host_print_destination(intptr_t, int32_t, intptr_t, intptr_t) {
    // Each call on a thread returns the same object, re-pointed at the context current now.
    destination.context = dump_context();
    return &destination;
}

}  // extern "C"
