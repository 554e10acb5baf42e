// Sequential row reads and writes per storage kind, against memcpy of the same bytes.
//
// Each iteration moves one 128 MiB picture (four times a 32 MiB last-level cache, so no pass finds
// it cached) row by row: reads into a one-row buffer, writes from the rows of a second 128 MiB
// picture in turn. The memcpy baseline does the same directly on a conventional bitmap's rows.
// Targets: conventional storage within 1.2x of memcpy, all-memory tiles within 1.5x.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "orvakit.h"

namespace {

constexpr uint32_t kPictureBytes = 128u << 20;

enum class Kind { Conventional, TiledMemory, TiledFiles, Disk };

// A gray 8-bit bitmap of rows of `row_bytes` bytes in `kind`.
struct BenchBitmap {
    BitmapHandle bm{};
    bool ok = false;

    BenchBitmap(Kind kind, int32_t row_bytes) {
        const int32_t height = int32_t(kPictureBytes / uint32_t(row_bytes));
        if (Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, row_bytes, height, 8) != Z_SUCCESS) return;
        int32_t reserve, conv_limit, tile_size, conv_tiles, tile_views;
        Z_GetMemoryThresholds(&reserve, &conv_limit, &tile_size, &conv_tiles, &tile_views);
        // 16 MiB tiles: eight per picture; with files, one memory tile and one view.
        Z_SetMemoryThresholds(0, 0, 16 << 20, kind == Kind::TiledFiles ? 2 : -100, 1, 0x1C);
        uint32_t type = Z_MEM_CONVENTIONAL;
        if (kind == Kind::TiledMemory || kind == Kind::TiledFiles) type = Z_MEM_TILED;
        if (kind == Kind::Disk) type = Z_MEM_DISK;
        ok = Z_AllocateBitmap(&bm, type) == Z_SUCCESS;
        Z_SetMemoryThresholds(reserve, conv_limit, tile_size, conv_tiles, tile_views, 0x1F);
        if (ok && (type == Z_MEM_TILED) != ((bm.Flags & Z_FLAG_TILED) != 0)) ok = false;
    }
    ~BenchBitmap() { Z_FreeBitmap(&bm); }
};

// 64-byte aligned row buffers: glibc's copy speed depends on the distance between source and
// destination, so every benchmark uses the same kind of buffer.
struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

Buffer aligned_buffer(size_t bytes, uint8_t fill) {
    Buffer b(static_cast<uint8_t *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    std::memset(b.get(), fill, bytes);
    return b;
}

void set_bytes(benchmark::State &state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictureBytes);
}

// The baseline copies the same rows of the same storage (a conventional bitmap's Data) without
// going through the row exports, so both sides see identical addresses and page placement.
void BM_MemcpyRows(benchmark::State &state) {
    const auto row_bytes = uint32_t(state.range(0));
    const bool write = state.range(1) != 0;
    BenchBitmap b(Kind::Conventional, int32_t(row_bytes));
    if (!b.ok) {
        state.SkipWithError("allocation failed");
        return;
    }
    auto *picture = static_cast<uint8_t *>(b.bm.Data);
    const Buffer row = aligned_buffer(row_bytes, 1);
    const Buffer source = aligned_buffer(kPictureBytes, 2);
    for (uint32_t off = 0; off < kPictureBytes; off += row_bytes) {
        std::memcpy(picture + off, row.get(), row_bytes);  // touch every page
    }
    for (auto _ : state) {
        for (uint32_t off = 0; off < kPictureBytes; off += row_bytes) {
            if (write) {
                std::memcpy(picture + off, source.get() + off, row_bytes);
            } else {
                std::memcpy(row.get(), picture + off, row_bytes);
            }
            benchmark::ClobberMemory();
        }
    }
    set_bytes(state);
}

template <Kind K>
void BM_Rows(benchmark::State &state) {
    const auto row_bytes = int32_t(state.range(0));
    const bool write = state.range(1) != 0;
    BenchBitmap b(K, row_bytes);
    if (!b.ok) {
        state.SkipWithError("allocation failed");
        return;
    }
    const Buffer row = aligned_buffer(size_t(row_bytes), 1);
    const Buffer source = aligned_buffer(kPictureBytes, 2);
    for (int32_t r = 0; r < b.bm.Height; ++r) {
        Z_PutBitmapRow(&b.bm, row.get(), r, uint32_t(row_bytes));  // touch every page
    }
    for (auto _ : state) {
        for (int32_t r = 0; r < b.bm.Height; ++r) {
            const uint8_t *from = source.get() + size_t(r) * size_t(row_bytes);
            const int32_t n = write ? Z_PutBitmapRow(&b.bm, from, r, uint32_t(row_bytes))
                                    : Z_GetBitmapRow(&b.bm, row.get(), r, uint32_t(row_bytes));
            if (n != row_bytes) {
                state.SkipWithError("row transfer failed");
                return;
            }
            benchmark::ClobberMemory();
        }
    }
    set_bytes(state);
}

// Arguments: row bytes, 0 read / 1 write.
void row_args(benchmark::internal::Benchmark *b) {
    for (const int64_t write : {0, 1}) {
        for (const int64_t bytes : {4096, 16384, 65536}) b->Args({bytes, write});
    }
    b->ArgNames({"row_bytes", "write"});
}

BENCHMARK(BM_MemcpyRows)->Apply(row_args);
BENCHMARK_TEMPLATE(BM_Rows, Kind::Conventional)->Apply(row_args);
BENCHMARK_TEMPLATE(BM_Rows, Kind::TiledMemory)->Apply(row_args);
BENCHMARK_TEMPLATE(BM_Rows, Kind::TiledFiles)->Apply(row_args);
BENCHMARK_TEMPLATE(BM_Rows, Kind::Disk)->Apply(row_args);

}  // namespace

BENCHMARK_MAIN();
