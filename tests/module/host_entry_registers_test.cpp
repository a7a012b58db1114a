// Every host-call entry, called from assembly with every register and the
// stack words above the return address set to known values, reaches its
// service with all of them as they were: only r10 and r11 may change. This
// holds for the System V and the Windows x64 entries alike, so the probe
// itself uses no calling convention: it talks through globals.

#include "tests/module/entry_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// rax rbx rcx rdx rsi rdi rbp r8 r9 r12 r13 r14 r15: every register but
// rsp and the two the entries may use.
constexpr int probed_registers = 13;
constexpr int probed_stack_words = 8;

extern "C" {
alignas(16) uint64_t rz_probe_gpr_in[probed_registers];
alignas(16) uint64_t rz_probe_gpr_out[probed_registers];
alignas(16) uint8_t rz_probe_xmm_in[16 * 16];
alignas(16) uint8_t rz_probe_xmm_out[16 * 16];
uint64_t rz_probe_stack_in[probed_stack_words];
uint64_t rz_probe_stack_out[probed_stack_words];
uint64_t rz_probe_r10;
uint64_t rz_probe_saved_rsp;
void *rz_probe_target;
void rz_probe_call(void);       // loads the registers, calls rz_probe_target
void rz_probe_service(void);    // stores what arrived
}

#define RZ_PROBE_MOVES(op)                                              \
    op(rax, 0) op(rbx, 8) op(rcx, 16) op(rdx, 24) op(rsi, 32) op(rdi, 40) op(rbp, 48) \
    op(r8, 56) op(r9, 64) op(r12, 72) op(r13, 80) op(r14, 88) op(r15, 96)
#define RZ_LOAD(reg, at) "movq rz_probe_gpr_in+" #at "(%rip), %" #reg "\n"
#define RZ_STORE(reg, at) "movq %" #reg ", rz_probe_gpr_out+" #at "(%rip)\n"
#define RZ_XMM(op) op(0) op(1) op(2) op(3) op(4) op(5) op(6) op(7) op(8) op(9) op(10) op(11) op(12) op(13) op(14) op(15)
#define RZ_XMM_LOAD(n) "movdqa rz_probe_xmm_in+16*" #n "(%rip), %xmm" #n "\n"
#define RZ_XMM_STORE(n) "movdqa %xmm" #n ", rz_probe_xmm_out+16*" #n "(%rip)\n"
#define RZ_STACK(op) op(0) op(1) op(2) op(3) op(4) op(5) op(6) op(7)
#define RZ_STACK_PUSH(n) "pushq rz_probe_stack_in+8*(7-" #n ")(%rip)\n"
#define RZ_STACK_STORE(n) "movq 8+8*" #n "(%rsp), %rax\nmovq %rax, rz_probe_stack_out+8*" #n "(%rip)\n"
#define RZ_NONVOLATILE_XMM(op) op(6, 0) op(7, 16) op(8, 32) op(9, 48) op(10, 64) op(11, 80) \
    op(12, 96) op(13, 112) op(14, 128) op(15, 144)
#define RZ_XMM_SAVE(n, at) "movdqu %xmm" #n ", " #at "(%rsp)\n"
#define RZ_XMM_RESTORE(n, at) "movdqu " #at "(%rsp), %xmm" #n "\n"

// The probe keeps every register either convention calls non-volatile,
// and leaves the stack 16-byte aligned at the call.
__asm__(
    ".text\n"
    ".globl rz_probe_call\n"
    "rz_probe_call:\n"
    "pushq %rbx\npushq %rbp\npushq %r12\npushq %r13\npushq %r14\npushq %r15\npushq %rsi\npushq %rdi\n"
    "subq $168, %rsp\n"
    RZ_NONVOLATILE_XMM(RZ_XMM_SAVE)
    "movq %rsp, rz_probe_saved_rsp(%rip)\n"
    RZ_STACK(RZ_STACK_PUSH)
    RZ_XMM(RZ_XMM_LOAD)
    RZ_PROBE_MOVES(RZ_LOAD)
    "call *rz_probe_target(%rip)\n"
    "movq rz_probe_saved_rsp(%rip), %rsp\n"
    RZ_NONVOLATILE_XMM(RZ_XMM_RESTORE)
    "addq $168, %rsp\n"
    "popq %rdi\npopq %rsi\npopq %r15\npopq %r14\npopq %r13\npopq %r12\npopq %rbp\npopq %rbx\n"
    "ret\n"
    ".globl rz_probe_service\n"
    "rz_probe_service:\n"
    RZ_PROBE_MOVES(RZ_STORE)
    "movq %r10, rz_probe_r10(%rip)\n"
    RZ_XMM(RZ_XMM_STORE)
    RZ_STACK(RZ_STACK_STORE)
    "ret\n");

namespace {

using entry_probe::entry_row;
using entry_probe::entry_rows;
using entry_probe::probe_host;

// Values that differ in every byte from register to register and row to row.
void fill_inputs(int row) {
    uint64_t seed = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(row + 1);
    auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (uint64_t &r : rz_probe_gpr_in) r = next();
    for (size_t i = 0; i < sizeof rz_probe_xmm_in; i += 8) {
        const uint64_t v = next();
        std::memcpy(rz_probe_xmm_in + i, &v, 8);
    }
    for (uint64_t &w : rz_probe_stack_in) w = next();
    std::memset(rz_probe_gpr_out, 0, sizeof rz_probe_gpr_out);
    std::memset(rz_probe_xmm_out, 0, sizeof rz_probe_xmm_out);
    std::memset(rz_probe_stack_out, 0, sizeof rz_probe_stack_out);
}

const char *const register_names[probed_registers] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp",
                                                      "r8",  "r9",  "r12", "r13", "r14", "r15"};

TEST(HostEntryRegisters, EveryEntryPassesRegistersAndStackUntouched) {
    for (int row = 0; row < static_cast<int>(std::size(entry_rows)); row++) {
        const entry_row &e = entry_rows[row];
        SCOPED_TRACE(e.name);
        probe_host h;
        h.slots[e.vector][e.slot] = &rz_probe_service;
        fill_inputs(row);
        rz_probe_target = e.entry;
        rz_probe_call();
        for (int r = 0; r < probed_registers; r++)
            EXPECT_EQ(rz_probe_gpr_out[r], rz_probe_gpr_in[r]) << register_names[r];
        for (int x = 0; x < 16; x++)
            EXPECT_EQ(0, std::memcmp(rz_probe_xmm_out + 16 * x, rz_probe_xmm_in + 16 * x, 16)) << "xmm" << x;
        for (int w = 0; w < probed_stack_words; w++)
            EXPECT_EQ(rz_probe_stack_out[w], rz_probe_stack_in[w]) << "stack word " << w;
        EXPECT_EQ(rz_probe_r10 & 0xFFFFFFFF, (static_cast<uint64_t>(e.vector) << 16) | static_cast<uint64_t>(e.slot));
        EXPECT_EQ(h.flags[e.vector], 1);
    }
}

}  // namespace
