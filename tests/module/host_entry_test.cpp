// The host-call entries, linked in directly and pointed at a host_vector
// of the test's own: arguments, results and flags pass exactly.

#include "shell/host_services.h"
#include "shell/module_entries.h"
#include "tests/support/page_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" image_information *rid_ovad(host_vector *host, void *module_data);

namespace {

struct test_host {
    std::vector<host_service_fn> slots[RZ_VECTOR_COUNT];
    host_service_fn *tables[RZ_VECTOR_COUNT];
    uint8_t flags[RZ_VECTOR_COUNT + 8];
    host_vector vector{};

    test_host() {
        for (int v = 0; v < RZ_VECTOR_COUNT; v++) {
            slots[v].assign(332, nullptr);
            tables[v] = slots[v].data();
        }
        std::memset(flags, 0, sizeof flags);
        vector.vector_table = tables;
        vector.vector_used_flags = flags;
        rid_ovad(&vector, nullptr);
    }
    template <typename F>
    void install(int v, int s, F *service) {
        slots[v][s] = reinterpret_cast<host_service_fn>(service);
    }
    int flags_set() const {
        int n = 0;
        for (uint8_t f : flags) n += f != 0;
        return n;
    }
};

struct received_arguments {
    void *context;
    int32_t group, number;
    int64_t integers[8];
    double doubles[10];
    const char *last;
} received;

int32_t variadic_service(void *context, int32_t group, int32_t number, ...) {
    received.context = context;
    received.group = group;
    received.number = number;
    va_list ap;
    va_start(ap, number);
    for (int64_t &i : received.integers) i = va_arg(ap, int64_t);
    for (double &d : received.doubles) d = va_arg(ap, double);
    received.last = va_arg(ap, const char *);
    va_end(ap);
    return -123456;
}

TEST(HostEntry, VariadicServiceReceivesEveryArgument) {
    test_host h;
    h.install(30, 125, &variadic_service);
    int context;
    const char *tail = "tail";
    const int32_t result = host_message(&context, 58, 67, int64_t{-1}, int64_t{2}, int64_t{3},
                                        int64_t{INT64_MIN}, int64_t{5}, int64_t{6}, int64_t{7},
                                        int64_t{INT64_MAX}, 0.5, -1.25, 2.5, 3.75, 1e300, -0.0,
                                        7.0, 8.5, 9.25, 10.125, tail);
    EXPECT_EQ(result, -123456);
    EXPECT_EQ(received.context, &context);
    EXPECT_EQ(received.group, 58);
    EXPECT_EQ(received.number, 67);
    const int64_t integers[8] = {-1, 2, 3, INT64_MIN, 5, 6, 7, INT64_MAX};
    for (int i = 0; i < 8; i++) EXPECT_EQ(received.integers[i], integers[i]) << i;
    const double doubles[10] = {0.5, -1.25, 2.5, 3.75, 1e300, -0.0, 7.0, 8.5, 9.25, 10.125};
    for (int i = 0; i < 10; i++) EXPECT_EQ(received.doubles[i], doubles[i]) << i;
    EXPECT_TRUE(std::signbit(received.doubles[5]));
    EXPECT_EQ(received.last, tail);
}

intptr_t wide_result_service(int32_t, intptr_t b, intptr_t c, intptr_t d) {
    return b + c + d;
}

int32_t status_service(void **handle, int32_t, int32_t, int32_t, void *) {
    *handle = nullptr;
    return -2147483647 - 1;
}

TEST(HostEntry, ResultsComeBackUnchanged) {
    test_host h;
    h.install(0, 79, &wide_result_service);
    h.install(0, 118, &status_service);
    EXPECT_EQ(host_vector_request(RZ_INTERFACE_ID, intptr_t{0x7000000000000000}, 1, 2),
              intptr_t{0x7000000000000003});
    EXPECT_EQ(host_vector_request(RZ_INTERFACE_ID, -10, -20, 5), -25);
    void *handle = &h;
    EXPECT_EQ(host_pool_create(&handle, 0, 1024, 4096, nullptr), INT32_MIN);
    EXPECT_EQ(handle, nullptr);
}

int fatal_calls;
void returning_fatal_service(int32_t one, uint32_t code) {
    fatal_calls += one == 1 && code == RZ_FATAL_NO_SEGMENT;
}

TEST(HostEntry, VectorFlagIsTheOnlyByteWritten) {
    test_host h;
    h.install(197, 20, &returning_fatal_service);
    // The entry is only a jump, so a returning stand-in can be reached
    // through a non-noreturn type; volatile keeps the compiler from seeing
    // through the cast to the noreturn declaration.
    void (*volatile entry)(int32_t, uint32_t) =
        reinterpret_cast<void (*)(int32_t, uint32_t)>(&host_fatal_error);
    entry(1, RZ_FATAL_NO_SEGMENT);
    EXPECT_EQ(fatal_calls, 1);
    EXPECT_EQ(h.flags[197], 1);
    EXPECT_EQ(h.flags_set(), 1);
}

int32_t neutral_print(void *, const char *, ...) { return 0; }
int32_t neutral_end(void *) { return 0; }
int32_t neutral_length(const char *, int32_t) { return 5; }

TEST(HostEntry, ServicesOfOneVectorShareOneFlag) {
    test_host h;
    h.install(30, 96, &neutral_print);
    h.install(30, 114, &neutral_end);
    host_print(nullptr, "%d", int64_t{1});
    host_print_end(nullptr);
    EXPECT_EQ(h.flags[30], 1);
    EXPECT_EQ(h.flags_set(), 1);
}

TEST(HostEntry, FlagEndsAtOneWhateverItHeld) {
    const uint8_t before[] = {0, 1, 2, 0x7F, 0x80, 0xFF};
    for (uint8_t value : before) {
        test_host h;
        h.install(30, 114, &neutral_end);
        h.flags[30] = value;
        host_print_end(nullptr);
        EXPECT_EQ(h.flags[30], 1) << int{value};
        EXPECT_EQ(h.flags_set(), 1) << int{value};
    }
}

// A flag that is already 1 is only read: with the flags on a read-only page
// the call still gets through, where a store would fault.
TEST(HostEntry, FlagAlreadyOneIsNotWritten) {
    test_host h;
    h.install(30, 114, &neutral_end);
    h.install(4, 22, &neutral_length);
    page_guard pages(1);
    ASSERT_TRUE(pages.ready());
    auto *flags = reinterpret_cast<uint8_t *>(pages.page(0));
    flags[30] = 1;
    flags[4] = 1;
    ASSERT_TRUE(pages.protect(0, page_guard::read_only));
    h.vector.vector_used_flags = flags;
    EXPECT_EQ(host_print_end(nullptr), 0);
    EXPECT_EQ(host_text_length("x", 1), 5);
    EXPECT_EQ(flags[30], 1);
    EXPECT_EQ(flags[4], 1);
}

// Captures the register in which an entry leaves the service's number
// (%r10 on x86-64, x17 on AArch64) before any compiler-generated code can
// touch it, and returns 77.
extern "C" uint64_t captured_number;
uint64_t captured_number;
extern "C" int32_t number_capturing_service(const char *, int32_t);
#if defined(__x86_64__) && defined(_WIN32)
__asm__(".text\n"
        ".globl number_capturing_service\n"
        "number_capturing_service:\n\t"
        "movq %r10, captured_number(%rip)\n\t"
        "movl $77, %eax\n\t"
        "ret\n\t");
#elif defined(__x86_64__)
__asm__(".pushsection .text\n"
        ".globl number_capturing_service\n\t"
        ".hidden number_capturing_service\n\t"
        ".type number_capturing_service, %function\n"
        "number_capturing_service:\n\t"
        "movq %r10, captured_number(%rip)\n\t"
        "movl $77, %eax\n\t"
        "ret\n\t"
        ".popsection");
#elif defined(__aarch64__)
__asm__(".pushsection .text\n"
        ".globl number_capturing_service\n\t"
        ".hidden number_capturing_service\n\t"
        ".type number_capturing_service, %function\n"
        "number_capturing_service:\n\t"
        "hint #34\n\t"                     /* bti c */
        "adrp x9, captured_number\n\t"
        "str x17, [x9, :lo12:captured_number]\n\t"
        "mov w0, #77\n\t"
        "ret\n\t"
        ".popsection");
#endif

TEST(HostEntry, ServiceLearnsItsVectorAndSlotFromAScratchRegister) {
    test_host h;
    h.install(4, 22, &number_capturing_service);
    EXPECT_EQ(host_text_length("x", 1), 77);
    EXPECT_EQ(captured_number & 0xFFFFFFFF, (4u << 16) | 22u);
    EXPECT_EQ(h.flags[4], 1);
}

// The host's stub for slots it leaves empty hands the number on to the
// report as its argument; the report here stands in for the runtime's.
extern "C" void rzh_unbound_service(void);
extern "C" [[noreturn]] void rzh_report_unbound(uint32_t vector_and_slot) {
    std::fprintf(stderr, "unbound %u,%u\n", vector_and_slot >> 16, vector_and_slot & 0xFFFF);
    std::_Exit(3);
}

TEST(HostEntryDeath, UnboundStubReportsTheVectorAndSlot) {
    const struct { int vector, slot; void (*call)(); const char *report; } cases[] = {
        {4, 22, [] { host_text_length("x", 1); }, "unbound 4,22\n"},
        {37, 71, [] { host_where_format(nullptr, nullptr, 80, 0, nullptr, nullptr); }, "unbound 37,71\n"},
        {30, 125, [] { host_message(nullptr, 1, 2, 3.5, "x"); }, "unbound 30,125\n"},
    };
    for (const auto &c : cases) {
        test_host h;
        h.install(c.vector, c.slot, &rzh_unbound_service);
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(3), c.report);
    }
}

}  // namespace
