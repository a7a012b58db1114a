/* ref_unbound_service: fills every slot the host does not provide. The
 * module's entry leaves (vector << 16) | slot in r10; hand it on as the
 * first argument of the Windows x64 convention. */
    .text
    .globl  ref_unbound_service
    .def    ref_unbound_service; .scl 2; .type 32; .endef
ref_unbound_service:
    movl    %r10d, %ecx                 /* ecx = (vector << 16) | slot */
    jmp     refhost_report_unbound
