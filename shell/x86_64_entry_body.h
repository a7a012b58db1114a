/*
 * The body of an x86-64 host-call entry, the same for System V and Windows
 * x64: both leave r10 and r11 free of arguments and the caller's to lose.
 * Included by the entry file of each convention, which adds its own symbol
 * directives around it.
 *   r11  host_vector, then the vector table, then the vector
 *   r10  vector_used_flags, then (vector << 16) | slot for the service
 * The jump reads the service's address from the vector itself, one
 * instruction where a load and a register jump would be two.
 */
.macro x86_64_entry_body vector, slot
    movq    ruraziz_host_vector(%rip), %r11     /* r11 = host_vector */
    movq    8(%r11), %r10                       /* r10 = vector_used_flags */
    cmpb    $1, \vector(%r10)                   /* already 1: no store, so the */
    je      1f                                  /* flag's line stays shared between threads */
    movb    $1, \vector(%r10)                   /* flags[vector] = 1 */
1:
    movq    (%r11), %r11                        /* r11 = vector_table */
    movq    8*\vector(%r11), %r11               /* r11 = vector_table[vector] */
    movl    $((\vector << 16) | \slot), %r10d   /* r10 = the service's own number */
    jmp     *8*\slot(%r11)                      /* to vector[slot], as a tail call: no frame */
.endm
