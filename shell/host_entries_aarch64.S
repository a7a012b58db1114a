/*
 * Host-call entries for AArch64 (AAPCS64): one per row of
 * host_services.def, which also gives each entry's C prototype.
 *
 * An entry marks its vector used and branches to the host's service with
 * the caller's registers and stack untouched, so to the caller it is the
 * service itself: x0-x7, v0-v7, x8 (an indirect result's address) and
 * stack arguments all arrive as given - a variadic call passes its
 * arguments there with no count register - and the service returns
 * straight to the caller through x30. Only the intra-procedure-call
 * scratch registers are used:
 *   x16  host_vector, then the vector table, the vector, the service
 *   x17  vector_used_flags, then the flag less 1, then (vector << 16) | slot
 * The flag is stored only when it is not 1 already, so the line that holds
 * it is written once, not on every call; the test uses no condition flags.
 */
#if !defined(__aarch64__)
#error "these host-call entries are written for AArch64 only"
#endif

    .text

.macro host_entry name, vector, slot
    .globl  \name
    .hidden \name
    .type   \name, %function
    .p2align 4
\name:
    hint    #34                                     /* bti c: a call lands here */
    adrp    x16, ruraziz_host_vector
    ldr     x16, [x16, :lo12:ruraziz_host_vector]   /* x16 = host_vector */
    ldr     x17, [x16, #8]                          /* x17 = vector_used_flags */
    ldrb    w17, [x17, #\vector]                    /* w17 = flags[vector] */
    sub     w17, w17, #1
    cbnz    w17, 2f                                 /* not 1 yet: store it */
1:  ldr     x16, [x16]                              /* x16 = vector_table */
    ldr     x16, [x16, #8*\vector]                  /* x16 = vector_table[vector] */
    ldr     x16, [x16, #8*\slot]                    /* x16 = service */
    movz    w17, #\slot
    movk    w17, #\vector, lsl #16                  /* x17 = the service's own number */
    br      x16                                     /* tail call: no frame */
2:  ldr     x17, [x16, #8]
    mov     w16, #1
    strb    w16, [x17, #\vector]                    /* flags[vector] = 1 */
    adrp    x16, ruraziz_host_vector
    ldr     x16, [x16, :lo12:ruraziz_host_vector]
    b       1b
    .size   \name, . - \name
.endm

#define RZ_HOST_SERVICE(name, vector, slot, result, args) host_entry name, vector, slot
#define RZ_HOST_SERVICE_NORETURN(name, vector, slot, args) host_entry name, vector, slot
#include <ruraziz/host_services.def>

#include "shell/aarch64_property_note.h"
    .section .note.GNU-stack, "", %progbits
