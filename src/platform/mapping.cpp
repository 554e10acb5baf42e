// Anonymous and file-backed mappings behind conventional storage, tiles and compressed strips.
#include "platform/mapping.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/alloc_fault.h"

namespace z::platform {
namespace {

// Below this size an aligned heap block is cheaper than a fresh mapping (no system call, no page
// faults on reuse); above it the kernel's zero pages and real release on free win.
constexpr size_t kHeapLimit = 256 * 1024;

// Blocks from kHugeFrom on start on a 2 MiB boundary and are advised for transparent huge pages, so
// their first touch faults once per 2 MiB instead of once per 4 KiB page (where the system has
// huge pages in "madvise" mode; elsewhere the advice is ignored). Nothing is kept after release:
// the block is unmapped as any other.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeFrom = kHugePage;

// `length` bytes of fresh pages at a 2 MiB boundary, or MAP_FAILED. The reservation is one huge
// page longer; what lies before the boundary and after the block is returned at once.
void *map_huge(size_t length) {
    const size_t page = 4096;
    const size_t rounded = (length + page - 1) & ~(page - 1);
    if (rounded < length || rounded + kHugePage < rounded) return MAP_FAILED;
    const size_t reserve = rounded + kHugePage;
    void *p = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return p;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    const size_t head = aligned - start, tail = reserve - head - rounded;
    if (head != 0) munmap(p, head);
    if (tail != 0) munmap(reinterpret_cast<void *>(aligned + rounded), tail);
    auto *block = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    (void)madvise(block, rounded, MADV_HUGEPAGE);  // advice: a refusal changes nothing
#endif
    return block;
}

uint32_t align_adjust(void *p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    return static_cast<uint32_t>(((a + 31) & ~uintptr_t{31}) - a);
}

}  // namespace

Mapping *map_anonymous(size_t size, bool align32) {
    auto *m = new (std::nothrow) Mapping{};
    if (m == nullptr) return nullptr;
    size_t length = size + (align32 ? 31 : 0);
    if (length == 0) length = 1;
    if (length < size) {
        delete m;
        return nullptr;
    }
    if (length <= kHeapLimit) {
        // 32-byte aligned already, so the adjustment is 0.
        void *p = nullptr;
        if (z::platform::heap_memalign(&p, 32, length) != 0) {
            delete m;
            return nullptr;
        }
        std::memset(p, 0, length);
        *m = Mapping{p, length, p, 0, true};
        return m;
    }
    void *p = z::platform::alloc_fault()   ? MAP_FAILED
              : length >= kHugeFrom ? map_huge(length)
                                    : mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        delete m;
        return nullptr;
    }
    uint32_t adjust = align32 ? align_adjust(p) : 0;
    *m = Mapping{p, length, static_cast<char *>(p) + adjust, adjust, false};
    return m;
}

Mapping *map_file(int fd, size_t size) {
    if (fd < 0 || size == 0) return nullptr;
    auto *m = new (std::nothrow) Mapping{};
    if (m == nullptr) return nullptr;
    void *p = z::platform::alloc_fault()
                  ? MAP_FAILED
                  : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        delete m;
        return nullptr;
    }
    *m = Mapping{p, size, p, 0, false};
    return m;
}

void unmap(Mapping *mapping) {
    if (mapping == nullptr) return;
    if (mapping->heap) {
        std::free(mapping->base);
    } else if (mapping->base != nullptr) {
        munmap(mapping->base, mapping->length);
    }
    delete mapping;
}

}  // namespace z::platform
