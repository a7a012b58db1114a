// Every AArch64 host-call entry, called from assembly with every register
// and the stack words at the stack pointer set to known values, reaches
// its service with all of them as they were: only x16 and x17 may change,
// x17 then holding the service's number, and the service returns to the
// caller through an untouched x30. Each entry is probed twice, so both the
// call that marks the vector used and the one that finds it marked are
// seen. The probe uses no calling convention: it talks through globals.

#include "tests/module/entry_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>


// x0-x15 and x18-x29: every general register but the two the entries may
// use, the link register and the stack pointer (checked on their own).
constexpr int probed_registers = 28;
constexpr int probed_stack_words = 8;

extern "C" {
alignas(16) uint64_t rz_a64_gpr_in[probed_registers];
alignas(16) uint64_t rz_a64_gpr_out[probed_registers];
alignas(16) uint8_t rz_a64_v_in[32 * 16];
alignas(16) uint8_t rz_a64_v_out[32 * 16];
alignas(16) uint64_t rz_a64_stack_in[probed_stack_words];
alignas(16) uint64_t rz_a64_stack_out[probed_stack_words];
uint64_t rz_a64_number, rz_a64_saved_sp, rz_a64_sp_at_call, rz_a64_sp_at_service;
uint64_t rz_a64_lr_expected, rz_a64_lr_at_service;
void *rz_a64_target;
void rz_a64_probe_call(void);      // loads the registers, calls rz_a64_target
void rz_a64_probe_service(void);   // stores what arrived
}

#define RZ_ADDRESS(reg, symbol) "adrp " #reg ", " #symbol "\nadd " #reg ", " #reg ", :lo12:" #symbol "\n"
#define RZ_GPR_PAIRS(op)                                                                    \
    op(x0, x1, 0) op(x2, x3, 16) op(x4, x5, 32) op(x6, x7, 48) op(x8, x9, 64) op(x10, x11, 80) \
    op(x12, x13, 96) op(x14, x15, 112) op(x18, x19, 128) op(x20, x21, 144) op(x22, x23, 160)  \
    op(x24, x25, 176) op(x26, x27, 192) op(x28, x29, 208)
#define RZ_GPR_LOAD(a, b, at) "ldp " #a ", " #b ", [x16, #" #at "]\n"
#define RZ_GPR_STORE(a, b, at) "stp " #a ", " #b ", [x16, #" #at "]\n"
#define RZ_VECTOR_QUADS(op) op(0, 1, 2, 3) op(4, 5, 6, 7) op(8, 9, 10, 11) op(12, 13, 14, 15) \
    op(16, 17, 18, 19) op(20, 21, 22, 23) op(24, 25, 26, 27) op(28, 29, 30, 31)
#define RZ_VECTOR_LOAD(a, b, c, d) "ld1 {v" #a ".16b, v" #b ".16b, v" #c ".16b, v" #d ".16b}, [x16], #64\n"
#define RZ_VECTOR_STORE(a, b, c, d) "st1 {v" #a ".16b, v" #b ".16b, v" #c ".16b, v" #d ".16b}, [x16], #64\n"
#define RZ_STACK_WORDS(op) op(0) op(8) op(16) op(24) op(32) op(40) op(48) op(56)
#define RZ_STACK_PUSH(at) "ldr x17, [x16, #" #at "]\nstr x17, [sp, #" #at "]\n"
#define RZ_STACK_STORE(at) "ldr x17, [sp, #" #at "]\nstr x17, [x16, #" #at "]\n"
#define RZ_STORE_SCRATCH(value, symbol) "adrp x16, " #symbol "\n" value "str x17, [x16, :lo12:" #symbol "]\n"

// The probe keeps what the convention calls callee-saved (x19-x30, d8-d15)
// and leaves the stack 16-byte aligned at the call. Both functions begin
// with a landing pad (bti c) for the indirect branches that reach them.
__asm__(
    ".pushsection .text\n"
    ".p2align 2\n"
    ".globl rz_a64_probe_call\n.hidden rz_a64_probe_call\n.type rz_a64_probe_call, %function\n"
    "rz_a64_probe_call:\n"
    "hint #34\n"
    "stp x29, x30, [sp, #-96]!\n"
    "stp x19, x20, [sp, #16]\nstp x21, x22, [sp, #32]\nstp x23, x24, [sp, #48]\n"
    "stp x25, x26, [sp, #64]\nstp x27, x28, [sp, #80]\n"
    "stp d8, d9, [sp, #-64]!\nstp d10, d11, [sp, #16]\nstp d12, d13, [sp, #32]\nstp d14, d15, [sp, #48]\n"
    RZ_STORE_SCRATCH("mov x17, sp\n", rz_a64_saved_sp)
    "sub sp, sp, #64\n"
    RZ_ADDRESS(x16, rz_a64_stack_in)
    RZ_STACK_WORDS(RZ_STACK_PUSH)
    RZ_STORE_SCRATCH("mov x17, sp\n", rz_a64_sp_at_call)
    RZ_STORE_SCRATCH("adr x17, 1f\n", rz_a64_lr_expected)
    RZ_ADDRESS(x16, rz_a64_v_in)
    RZ_VECTOR_QUADS(RZ_VECTOR_LOAD)
    RZ_ADDRESS(x16, rz_a64_gpr_in)
    RZ_GPR_PAIRS(RZ_GPR_LOAD)
    "adrp x16, rz_a64_target\nldr x16, [x16, :lo12:rz_a64_target]\n"
    "blr x16\n"
    "1:\n"
    "adrp x16, rz_a64_saved_sp\nldr x17, [x16, :lo12:rz_a64_saved_sp]\nmov sp, x17\n"
    "ldp d14, d15, [sp, #48]\nldp d12, d13, [sp, #32]\nldp d10, d11, [sp, #16]\nldp d8, d9, [sp], #64\n"
    "ldp x27, x28, [sp, #80]\nldp x25, x26, [sp, #64]\nldp x23, x24, [sp, #48]\n"
    "ldp x21, x22, [sp, #32]\nldp x19, x20, [sp, #16]\nldp x29, x30, [sp], #96\n"
    "ret\n"
    ".globl rz_a64_probe_service\n.hidden rz_a64_probe_service\n.type rz_a64_probe_service, %function\n"
    "rz_a64_probe_service:\n"
    "hint #34\n"
    RZ_STORE_SCRATCH("", rz_a64_number)
    RZ_ADDRESS(x16, rz_a64_gpr_out)
    RZ_GPR_PAIRS(RZ_GPR_STORE)
    RZ_ADDRESS(x16, rz_a64_v_out)
    RZ_VECTOR_QUADS(RZ_VECTOR_STORE)
    RZ_STORE_SCRATCH("mov x17, sp\n", rz_a64_sp_at_service)
    RZ_STORE_SCRATCH("mov x17, x30\n", rz_a64_lr_at_service)
    RZ_ADDRESS(x16, rz_a64_stack_out)
    RZ_STACK_WORDS(RZ_STACK_STORE)
    "ret\n"
    ".popsection\n");

namespace {

using entry_probe::entry_row;
using entry_probe::entry_rows;
using entry_probe::probe_host;

// Values that differ in every byte from register to register and call to call.
void fill_inputs(int call) {
    uint64_t seed = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(call + 1);
    auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (uint64_t &r : rz_a64_gpr_in) r = next();
    for (size_t i = 0; i < sizeof rz_a64_v_in; i += 8) {
        const uint64_t v = next();
        std::memcpy(rz_a64_v_in + i, &v, 8);
    }
    for (uint64_t &w : rz_a64_stack_in) w = next();
    std::memset(rz_a64_gpr_out, 0, sizeof rz_a64_gpr_out);
    std::memset(rz_a64_v_out, 0, sizeof rz_a64_v_out);
    std::memset(rz_a64_stack_out, 0, sizeof rz_a64_stack_out);
    rz_a64_number = rz_a64_sp_at_service = rz_a64_lr_at_service = 0;
}

std::string register_name(int r) { return "x" + std::to_string(r < 16 ? r : r + 2); }

TEST(HostEntryRegisters, EveryEntryPassesRegistersAndStackUntouched) {
    for (int row = 0; row < static_cast<int>(std::size(entry_rows)); row++) {
        const entry_row &e = entry_rows[row];
        probe_host h;
        h.slots[e.vector][e.slot] = &rz_a64_probe_service;
        for (const char *call : {"first call", "vector already used"}) {
            SCOPED_TRACE(std::string(e.name) + ", " + call);
            fill_inputs(2 * row + (h.flags[e.vector] != 0));
            rz_a64_target = e.entry;
            rz_a64_probe_call();
            for (int r = 0; r < probed_registers; r++)
                EXPECT_EQ(rz_a64_gpr_out[r], rz_a64_gpr_in[r]) << register_name(r);
            for (int v = 0; v < 32; v++)
                EXPECT_EQ(0, std::memcmp(rz_a64_v_out + 16 * v, rz_a64_v_in + 16 * v, 16)) << "v" << v;
            for (int w = 0; w < probed_stack_words; w++)
                EXPECT_EQ(rz_a64_stack_out[w], rz_a64_stack_in[w]) << "stack word " << w;
            EXPECT_EQ(rz_a64_sp_at_service, rz_a64_sp_at_call);
            EXPECT_EQ(rz_a64_lr_at_service, rz_a64_lr_expected);
            EXPECT_EQ(rz_a64_number & 0xFFFFFFFF,
                      (static_cast<uint64_t>(e.vector) << 16) | static_cast<uint64_t>(e.slot));
            EXPECT_EQ(h.flags[e.vector], 1);
        }
    }
}

}  // namespace
