/* rzh_unbound_service: fills every slot the runtime does not provide. The
 * module's entry leaves (vector << 16) | slot in %r10; hand it on. */
    .text
    .globl  rzh_unbound_service
    .type   rzh_unbound_service, @function
rzh_unbound_service:
    movl    %r10d, %edi                 /* edi = (vector << 16) | slot */
    jmp     rzh_report_unbound@PLT
    .size   rzh_unbound_service, . - rzh_unbound_service
    .section .note.GNU-stack, "", @progbits
