/* ref_unbound_service: fills every slot the host does not provide. The
 * module's entry leaves (vector << 16) | slot in %r10; hand it on. */
    .text
    .globl  ref_unbound_service
    .type   ref_unbound_service, @function
ref_unbound_service:
    movl    %r10d, %edi                 /* edi = (vector << 16) | slot */
    jmp     refhost_report_unbound@PLT
    .size   ref_unbound_service, . - ref_unbound_service
    .section .note.GNU-stack, "", @progbits
