/*
 * Host-call entries for the Windows x64 convention: one per row of
 * host_services.def, which also gives each entry's C prototype.
 *
 * An entry marks its vector used and jumps to the host's service with the
 * caller's registers and stack untouched, so to the caller it is the
 * service itself: rcx, rdx, r8, r9 and their xmm twins, the 32-byte home
 * area above the return address and every stack argument arrive as given
 * (a variadic service reads them all from there), and the service returns
 * straight to the caller. The flag is stored only when it is not already
 * 1: the value after the call is the same, and a flag byte that every
 * thread keeps rewriting would move its cache line between cores on every
 * host call. Only the two volatile registers that carry no argument are
 * used:
 *   r11  host_vector, then the vector table, then the vector (the jump
 *        reads the service from it)
 *   r10  vector_used_flags, then (vector << 16) | slot for the service
 */
#if !defined(__x86_64__) || !defined(_WIN64)
#error "these host-call entries are written for Windows x64 only"
#endif

#include "shell/x86_64_entry_body.h"

    .text

.macro host_entry name, vector, slot
    .globl  \name
    .def    \name; .scl 2; .type 32; .endef
    .p2align 4
\name:
    x86_64_entry_body \vector, \slot
.endm

#define RZ_HOST_SERVICE(name, vector, slot, result, args) host_entry name, vector, slot
#define RZ_HOST_SERVICE_NORETURN(name, vector, slot, args) host_entry name, vector, slot
#include <ruraziz/host_services.def>
