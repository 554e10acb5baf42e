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

// A mapping of fresh pages, as a new large allocation gets them (no huge-page advice).
struct FreshPages {
    explicit FreshPages(size_t bytes) : size(bytes) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
    }
    ~FreshPages() {
        if (data != nullptr) munmap(data, size);
    }
    FreshPages(const FreshPages &) = delete;
    FreshPages &operator=(const FreshPages &) = delete;
    uint8_t *data;
    size_t size;
};

}  // namespace bench
