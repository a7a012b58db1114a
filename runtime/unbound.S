/* rzh_unbound_service: fills every slot the runtime does not provide. The
 * module's entry leaves (vector << 16) | slot in a scratch register (%r10
 * on x86-64, x17 on AArch64); hand it on. */
    .text
    .globl  rzh_unbound_service
    .type   rzh_unbound_service, %function
rzh_unbound_service:
#if defined(__x86_64__)
    movl    %r10d, %edi                 /* edi = (vector << 16) | slot */
    jmp     rzh_report_unbound@PLT
#elif defined(__aarch64__)
    hint    #34                         /* bti c: entries branch here through x16 */
    mov     w0, w17                     /* w0 = (vector << 16) | slot */
    b       rzh_report_unbound
#else
#error "no unbound-service stub for this machine"
#endif
    .size   rzh_unbound_service, . - rzh_unbound_service
    .section .note.GNU-stack, "", %progbits
