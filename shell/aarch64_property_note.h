/*
 * The GNU property note of an AArch64 assembly file: its code has BTI
 * landing pads and signs every return address it saves (it saves none).
 * The linker marks an output BTI/PAC only when every input says so, and
 * the compiler writes this note for C and C++ but not for assembly.
 */
#pragma once

#define GNU_PROPERTY_AARCH64_FEATURE_1_AND 0xc0000000
#define GNU_PROPERTY_AARCH64_FEATURE_1_BTI 1
#define GNU_PROPERTY_AARCH64_FEATURE_1_PAC 2

    .pushsection .note.gnu.property, "a"
    .p2align 3
    .word   4                       /* name size: "GNU\0" */
    .word   16                      /* descriptor size: one property */
    .word   5                       /* NT_GNU_PROPERTY_TYPE_0 */
    .asciz  "GNU"
    .word   GNU_PROPERTY_AARCH64_FEATURE_1_AND
    .word   4                       /* property data size */
    .word   GNU_PROPERTY_AARCH64_FEATURE_1_BTI | GNU_PROPERTY_AARCH64_FEATURE_1_PAC
    .word   0                       /* padding to 8 bytes */
    .popsection
