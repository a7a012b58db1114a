// Pages of memory with a protection each, for tests that must show that
// code reads or writes nothing outside what it was given: a text placed
// against an unreadable page, a byte on a read-only page.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX                        // keep std::min and std::max usable
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class page_guard {
public:
    enum access { none, read_only, read_write };

    // count pages, all readable and writable to begin with.
    explicit page_guard(size_t count) : count_(count), size_(page_size()) {
#if defined(_WIN32)
        base_ = static_cast<char *>(
            VirtualAlloc(nullptr, count * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
        void *map = mmap(nullptr, count * size_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = map == MAP_FAILED ? nullptr : static_cast<char *>(map);
#endif
    }
    ~page_guard() {
        if (!base_) return;
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, count_ * size_);
#endif
    }
    page_guard(const page_guard &) = delete;
    page_guard &operator=(const page_guard &) = delete;

    bool ready() const { return base_ != nullptr; }
    size_t page_bytes() const { return size_; }
    char *page(size_t index) const { return base_ + index * size_; }

    bool protect(size_t index, access a) {
#if defined(_WIN32)
        const DWORD flags[] = {PAGE_NOACCESS, PAGE_READONLY, PAGE_READWRITE};
        DWORD old = 0;
        return VirtualProtect(page(index), size_, flags[a], &old) != 0;
#else
        const int flags[] = {PROT_NONE, PROT_READ, PROT_READ | PROT_WRITE};
        return mprotect(page(index), size_, flags[a]) == 0;
#endif
    }

    static size_t page_size() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

private:
    size_t count_;
    size_t size_;
    char *base_ = nullptr;
};
