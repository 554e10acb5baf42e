// Helpers every benchmark program shares: evicting the caches between passes, and buffers on pages
// of a known state.
//
// A 4000 x 3000 picture (36 to 48 MiB) is close to the size of the last-level cache of the
// machines measured (32 MiB), so a pass over it would find part of it cached from the previous
// pass. Cold figures call evict_caches() outside the timed region before each pass: it writes and
// reads a buffer four times the cache size, which leaves none of the picture cached.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bench {

constexpr size_t kEvictBytes = size_t{128} << 20;  // 4 x a 32 MiB last-level cache

inline void evict_caches() {
    static uint8_t *junk = [] {
        auto *p = static_cast<uint8_t *>(std::aligned_alloc(4096, kEvictBytes));
        std::memset(p, 1, kEvictBytes);
        return p;
    }();
    uint64_t sum = 0;
    for (size_t i = 0; i < kEvictBytes; i += 64) {
        junk[i] = uint8_t(junk[i] + 1);
        sum += junk[i + 32];
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
}

// Runs `restore` and evicts the caches with the clock stopped.
template <class F>
inline void untimed(benchmark::State &state, F &&restore) {
    state.PauseTiming();
    restore();
    evict_caches();
    state.ResumeTiming();
}

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// A 64-byte aligned buffer whose pages are touched (filled with `fill`).
inline Buffer touched_buffer(size_t bytes, uint8_t fill) {
    Buffer b(static_cast<uint8_t *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    std::memset(b.get(), fill, bytes);
    return b;
}

// A mapping of fresh pages, as a new large allocation gets them; with `huge`, on a 2 MiB boundary
// and advised for transparent huge pages, as the library maps large blocks.
struct FreshPages {
    explicit FreshPages(size_t bytes, bool huge = false) : size(bytes) {
        if (bytes == 0) return;
        const size_t align = huge ? size_t{2} << 20 : 0;
        void *p = mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (p == MAP_FAILED) return;
        base = static_cast<uint8_t *>(p);
        reserved = bytes + align;
        data = base;
        if (huge) {
            const auto a = (reinterpret_cast<uintptr_t>(p) + align - 1) & ~uintptr_t{align - 1};
            data = reinterpret_cast<uint8_t *>(a);
            madvise(data, bytes, MADV_HUGEPAGE);
        }
    }
    ~FreshPages() { release(); }
    FreshPages(const FreshPages &) = delete;
    FreshPages &operator=(const FreshPages &) = delete;
    void release() {
        if (base != nullptr) munmap(base, reserved);
        base = data = nullptr;
    }
    uint8_t *base = nullptr;
    uint8_t *data = nullptr;
    size_t size = 0, reserved = 0;
};

}  // namespace bench
