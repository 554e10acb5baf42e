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
    void *p = z::platform::alloc_fault() ? MAP_FAILED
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
