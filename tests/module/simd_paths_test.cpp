// The vector-unit scans (the matcher's unit search, the host's ASCII runs)
// against one-at-a-time answers, at every length and position around the
// block sizes, on texts that end just before an unreadable page. Built
// twice: with the machine's vector path and with the plain one.

#include "runtime/ascii_runs.h"
#include "like/unit_scan.h"

#include <gtest/gtest.h>

#include "tests/support/page_guard.h"

#include <cstring>
#include <memory>

namespace {

// count T's placed so that the last one is the final readable byte
// before an unreadable page: reading one past the end faults.
template <typename T>
class guarded {
public:
    explicit guarded(size_t count) {
        const size_t bytes = count * sizeof(T);
        const size_t page = page_guard::page_size();
        const size_t pages = (bytes + page - 1) / page + 1;
        pages_ = std::make_unique<page_guard>(pages);
        if (!pages_->ready() || !pages_->protect(pages - 1, page_guard::none)) return;
        data_ = reinterpret_cast<T *>(pages_->page(pages - 1) - bytes);
    }
    T *data() const { return data_; }

private:
    std::unique_ptr<page_guard> pages_;
    T *data_ = nullptr;
};

TEST(SimdPath, IsTheOneThisBuildAskedFor) {
    EXPECT_STREQ(like_scan::path, RURAZIZ_EXPECTED_SIMD_PATH);
    EXPECT_STREQ(rzh::ascii::path, RURAZIZ_EXPECTED_SIMD_PATH);
}

int32_t first_unit(const uint16_t *s, int32_t from, int32_t end, uint16_t wanted) {
    for (int32_t i = from; i < end; i++)
        if (s[i] == wanted) return i;
    return end;
}

TEST(SimdPath, FindUnitAtEveryPosition) {
    // Units that share a byte with the wanted one must not be taken for it.
    const uint16_t wanted = 0x4142;
    const struct { const char *name; uint16_t filler; } fillers[] = {
        {"other", 0x0020}, {"same low byte", 0x0042}, {"same high byte", 0x4100},
        {"bytes swapped", 0x4241}, {"all bits", 0xFFFF},
    };
    for (const auto &f : fillers) {
        for (int32_t length = 0; length <= 40; length++) {
            guarded<uint16_t> text(static_cast<size_t>(length));
            ASSERT_NE(text.data(), nullptr);
            uint16_t *s = text.data();
            for (int32_t at = -1; at < length; at++) {   // -1: not present
                for (int32_t i = 0; i < length; i++) s[i] = f.filler;
                if (at >= 0) s[at] = wanted;
                if (at >= 0 && at + 3 < length) s[at + 3] = wanted;   // only the first counts
                for (int32_t from : {0, 1, 7, 8, 9}) {
                    if (from > length) continue;
                    ASSERT_EQ(like_scan::find_unit(s, from, length, wanted),
                              first_unit(s, from, length, wanted))
                        << f.name << ", length " << length << ", at " << at << ", from " << from;
                }
            }
        }
    }
}

TEST(SimdPath, AsciiRunsAtEveryLengthAndStop) {
    // Each byte that ends a run, placed at every position; 0x7F is ASCII.
    const struct { const char *name; unsigned char stop; } stops[] = {
        {"continuation byte", 0x80}, {"lead byte", 0xC3}, {"0xFF", 0xFF}, {"none", 0x7F},
    };
    for (const auto &stop : stops) {
        for (ptrdiff_t length = 0; length <= 48; length++) {
            guarded<unsigned char> text(static_cast<size_t>(length));
            ASSERT_NE(text.data(), nullptr);
            unsigned char *p = text.data();
            for (ptrdiff_t at = 0; at <= length; at++) {
                for (ptrdiff_t i = 0; i < length; i++) p[i] = static_cast<unsigned char>('!' + i % 90);
                if (at < length) p[at] = stop.stop;
                const ptrdiff_t run = stop.stop < 0x80 || at == length ? length : at;
                ASSERT_EQ(rzh::ascii::run_length(p, p + length), run)
                    << stop.name << ", length " << length << ", at " << at;
                for (ptrdiff_t room : {length, length / 2, ptrdiff_t{9}, ptrdiff_t{0}}) {
                    if (room > length) continue;
                    uint16_t units[64];
                    for (uint16_t &u : units) u = 0xBEEF;
                    const ptrdiff_t widened = rzh::ascii::widen_run(p, p + length, units, room);
                    ASSERT_EQ(widened, std::min(run, room))
                        << stop.name << ", length " << length << ", at " << at << ", room " << room;
                    for (ptrdiff_t i = 0; i < widened; i++) ASSERT_EQ(units[i], p[i]) << i;
                    for (ptrdiff_t i = room; i < 64; i++)
                        ASSERT_EQ(units[i], 0xBEEF) << "wrote unit " << i << " past room " << room;
                }
            }
        }
    }
}

}  // namespace
