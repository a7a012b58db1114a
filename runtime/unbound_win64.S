/* rzh_unbound_service: fills every slot the runtime does not provide. The
 * module's entry leaves (vector << 16) | slot in r10; hand it on as the
 * first argument of the Windows x64 convention. */
    .text
    .globl  rzh_unbound_service
    .def    rzh_unbound_service; .scl 2; .type 32; .endef
rzh_unbound_service:
    movl    %r10d, %ecx                 /* ecx = (vector << 16) | slot */
    jmp     rzh_report_unbound
