// The module's own block copy, move, fill and compare (linked into the
// Windows module in place of a C runtime's), against byte-by-byte loops,
// at every length around the word size and every alignment.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
void *memcpy(void *to, const void *from, size_t count);
void *memmove(void *to, const void *from, size_t count);
void *memset(void *to, int value, size_t count);
int memcmp(const void *a, const void *b, size_t count);
}

namespace {

// Through volatile pointers the compiler cannot expand the calls inline:
// the functions under test really run.
void *(*volatile copy_fn)(void *, const void *, size_t) = memcpy;
void *(*volatile move_fn)(void *, const void *, size_t) = memmove;
void *(*volatile fill_fn)(void *, int, size_t) = memset;
int (*volatile compare_fn)(const void *, const void *, size_t) = memcmp;

constexpr size_t lengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 64, 100, 257};
constexpr size_t offsets[] = {0, 1, 3, 7, 8};
constexpr size_t guard = 16;

std::vector<unsigned char> pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>(seed * 131 + i * 29 + (i >> 3));
    return v;
}

TEST(MemoryFunctions, CopyAndFillTouchExactlyTheirBytes) {
    for (size_t length : lengths) {
        for (size_t offset : offsets) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", offset " << offset);
            const std::vector<unsigned char> source = pattern(length + guard, 1);
            std::vector<unsigned char> copied = pattern(length + 2 * guard, 2), expected = copied;
            for (size_t i = 0; i < length; i++) expected[offset + i] = source[(offset % 3) + i];
            EXPECT_EQ(copy_fn(copied.data() + offset, source.data() + offset % 3, length), copied.data() + offset);
            EXPECT_EQ(copied, expected);

            std::vector<unsigned char> filled = pattern(length + 2 * guard, 3), want = filled;
            for (size_t i = 0; i < length; i++) want[offset + i] = 0xA5;
            EXPECT_EQ(fill_fn(filled.data() + offset, 0x1A5, length), filled.data() + offset);   // only the low byte counts
            EXPECT_EQ(filled, want);
        }
    }
}

TEST(MemoryFunctions, MoveHandlesOverlapEitherWay) {
    const ptrdiff_t shifts[] = {-9, -8, -1, 1, 3, 8, 9, 40};
    for (size_t length : lengths) {
        for (ptrdiff_t shift : shifts) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", shift " << shift);
            std::vector<unsigned char> buffer = pattern(length + 2 * 48, 4);
            std::vector<unsigned char> expected = buffer;
            const size_t from = 48, to = static_cast<size_t>(48 + shift);
            for (size_t i = 0; i < length; i++) expected[to + i] = buffer[from + i];
            EXPECT_EQ(move_fn(buffer.data() + to, buffer.data() + from, length), buffer.data() + to);
            EXPECT_EQ(buffer, expected);
        }
    }
}

TEST(MemoryFunctions, CompareOrdersByTheFirstDifferingByteUnsigned) {
    for (size_t length : lengths) {
        if (length == 0) continue;
        const std::vector<unsigned char> a = pattern(length, 5);
        EXPECT_EQ(compare_fn(a.data(), a.data(), length), 0);
        EXPECT_EQ(compare_fn(a.data(), a.data(), 0), 0);
        for (size_t at : {size_t{0}, length / 2, length - 1}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", difference at " << at);
            std::vector<unsigned char> b = a;
            b[at] = static_cast<unsigned char>(a[at] ^ 0x80);          // differs in the sign bit
            const int expected = a[at] < b[at] ? -1 : 1;
            EXPECT_EQ(compare_fn(a.data(), b.data(), length) > 0 ? 1 : -1, expected);
            EXPECT_EQ(compare_fn(b.data(), a.data(), length) > 0 ? 1 : -1, -expected);
            EXPECT_EQ(compare_fn(a.data(), b.data(), at), 0);          // the bytes before it are equal
            if (at + 1 < length) {
                b[at + 1] = static_cast<unsigned char>(a[at + 1] - 1);  // a later difference does not count
                EXPECT_EQ(compare_fn(a.data(), b.data(), length) > 0 ? 1 : -1, expected);
            }
        }
    }
}

}  // namespace
