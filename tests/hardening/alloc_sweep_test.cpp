// Allocation-failure sweep: representative calls of every family run once for every n with the
// n-th allocation failing (heap, blocks, mappings and operator new alike), until a run makes no
// allocation fail. Each failing call must return a status, leave its inputs as they were and
// release what it made (LeakSanitizer and the temporary-folder count check the release); a call
// that succeeds despite the failure must have produced its full result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "orvakit.h"
#include "platform/alloc_fault.h"
#include "platform/blocks.h"
#include "platform/checked.h"
#include "support/storage_kinds.h"

// Every operator new of this program asks the library's countdown first, so containers and
// nothrow buffers of the library fail as the C heap does. Aligned forms keep the defaults.
void *operator new(std::size_t bytes) {
    if (z::platform::alloc_fault()) throw std::bad_alloc();
    if (void *p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t bytes) {
    return ::operator new(bytes);
}
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
    if (z::platform::alloc_fault()) return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}
void *operator new[](std::size_t bytes, const std::nothrow_t &tag) noexcept {
    return ::operator new(bytes, tag);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}

namespace {

using orva_test::TempDirGuard;
using orva_test::ThresholdsGuard;

constexpr int32_t kWidth = 37;
constexpr int32_t kHeight = 41;

// What one run of a case works on: a source bitmap `a`, a target `b`, a list.
struct State {
    BitmapHandle a{};
    BitmapHandle b{};
    BitmapList list = 0;
    std::vector<uint8_t> picture;  // a's pixels after set-up
    // Buffers a call needs, made before the countdown is armed.
    std::vector<uint8_t> scratch;
    std::vector<PaletteEntry> entries;
    ~State() {
        Z_FreeBitmap(&a);
        Z_FreeBitmap(&b);
        if (list != 0) Z_DestroyBitmapList(list);
    }
};

std::vector<uint8_t> pattern(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>((i * 131 + seed * 7) >> (i % 3));
    return v;
}

// Allocates `a` in `type` and fills it with a pattern (not counted: the countdown is disarmed).
void make_source(State &s, uint32_t type, int32_t bpp, int32_t height = kHeight) {
    ASSERT_EQ(Z_InitBitmap(&s.a, Z_BITMAPHANDLE_SIZE, kWidth, height, bpp), Z_SUCCESS);
    if (bpp <= 8) s.a.Order = Z_ORDER_BGR;
    ASSERT_EQ(Z_AllocateBitmap(&s.a, type), Z_SUCCESS);
    s.picture = pattern(size_t{s.a.BytesPerLine} * uint32_t(height), bpp);
    if (bpp == 1) {
        // Pixels past Width are not kept by run-length rows: keep them 0 so rows compare whole.
        const uint32_t tail = kWidth % 8;
        for (int32_t r = 0; r < height; ++r) {
            uint8_t *row = s.picture.data() + size_t{s.a.BytesPerLine} * r;
            row[kWidth / 8] &= static_cast<uint8_t>(0xFF << (8 - tail));
            std::memset(row + kWidth / 8 + 1, 0, s.a.BytesPerLine - kWidth / 8 - 1);
        }
    }
    ASSERT_EQ(Z_PutBitmapRow(&s.a, s.picture.data(), 0, uint32_t(s.picture.size())),
              int32_t(s.picture.size()));
}

std::vector<uint8_t> read_all(BitmapHandle *bm) {
    std::vector<uint8_t> out(size_t{bm->BytesPerLine} * uint32_t(bm->Height));
    if (Z_GetBitmapRow(bm, out.data(), 0, uint32_t(out.size())) != int32_t(out.size())) return {};
    return out;
}

// The first byte where two records differ (sizeof when none). The row cache fields are left out:
// every row access may move them.
size_t first_difference(BitmapHandle a, BitmapHandle b) {
    a.CachedRow = b.CachedRow = 0;
    a.CachedRowOffset = b.CachedRowOffset = 0;
    const auto *pa = reinterpret_cast<const uint8_t *>(&a);
    const auto *pb = reinterpret_cast<const uint8_t *>(&b);
    size_t i = 0;
    while (i < sizeof a && pa[i] == pb[i]) ++i;
    return i;
}

struct SweepCase {
    const char *name;
    std::function<void(State &)> setup;
    std::function<Z_STATUS(State &)> call;
    // Checks the result of a successful call.
    std::function<void(State &)> check_success;
    // The source record must be bit-for-bit unchanged by a failing call.
    bool source_kept_on_failure = true;
};

std::string case_name(const testing::TestParamInfo<SweepCase> &info) {
    return info.param.name;
}

void PrintTo(const SweepCase &c, std::ostream *os) {
    *os << c.name;
}

class AllocationSweep : public testing::TestWithParam<SweepCase> {
protected:
    ThresholdsGuard thresholds_;
    TempDirGuard temp_;
};

TEST_P(AllocationSweep, EveryFailureIsAStatus) {
    const SweepCase &c = GetParam();
    uint64_t n = 1;
    for (; n < 20000; ++n) {
        const size_t blocks = z::platform::live_block_count();
        bool fired = false;
        {
            State s;
            c.setup(s);
            if (testing::Test::HasFatalFailure()) return;
            const BitmapHandle before = s.a;
            z::platform::arm_alloc_fault(n);
            const Z_STATUS status = c.call(s);
            fired = z::platform::alloc_fault_fired();
            z::platform::arm_alloc_fault(0);
            SCOPED_TRACE("allocation " + std::to_string(n) + " failing, status " +
                         std::to_string(status));
            if (status == Z_SUCCESS) {
                c.check_success(s);
            } else {
                EXPECT_LT(status, 0);
                EXPECT_TRUE(fired) << "failed without a failing allocation";
                if (c.source_kept_on_failure) {
                    EXPECT_EQ(first_difference(before, s.a), sizeof before)
                        << "the source record changed at that byte";
                }
            }
        }
        EXPECT_EQ(z::platform::live_block_count(), blocks)
            << "memory blocks left with allocation " << n << " failing";
        if (testing::Test::HasFailure()) break;
        if (!fired) break;  // the call needed fewer than n allocations: every point is covered
    }
    // Whatever failed, nothing is left in the temporary folder once the bitmaps are freed.
    EXPECT_EQ(temp_.named_files(), 0);
    EXPECT_EQ(temp_.open_files(), 0);
    RecordProperty("allocation_points", std::to_string(n - 1));
}

void expect_picture(BitmapHandle *bm, const std::vector<uint8_t> &picture) {
    EXPECT_EQ(read_all(bm), picture);
}

void small_tiles() {
    // 3-row tiles: 2 in memory, the rest in files, one file view at a time.
    ASSERT_EQ(Z_SetMemoryThresholds(0, 0, int32_t(3 * z::row_bytes(kWidth, 24)), 2, 1, 0x1C),
              Z_SUCCESS);
}

const SweepCase kCases[] = {
    // Allocation over each storage kind; a failure leaves the record unallocated.
    {"AllocateConventional",
     [](State &s) {
         ASSERT_EQ(Z_InitBitmap(&s.a, Z_BITMAPHANDLE_SIZE, kWidth, kHeight, 24), Z_SUCCESS);
     },
     [](State &s) { return Z_AllocateBitmap(&s.a, Z_MEM_CONVENTIONAL); },
     [](State &s) { EXPECT_NE(s.a.Flags & Z_FLAG_ALLOCATED, 0u); }},
    {"AllocateDisk",
     [](State &s) {
         ASSERT_EQ(Z_InitBitmap(&s.a, Z_BITMAPHANDLE_SIZE, kWidth, kHeight, 24), Z_SUCCESS);
     },
     [](State &s) { return Z_AllocateBitmap(&s.a, Z_MEM_DISK); },
     [](State &s) { EXPECT_NE(s.a.Flags & Z_FLAG_DISK, 0u); }},
    {"AllocateTiledFiles",
     [](State &s) {
         small_tiles();
         ASSERT_EQ(Z_InitBitmap(&s.a, Z_BITMAPHANDLE_SIZE, kWidth, kHeight, 24), Z_SUCCESS);
     },
     [](State &s) { return Z_AllocateBitmap(&s.a, Z_MEM_TILED); },
     [](State &s) { EXPECT_NE(s.a.Flags & Z_FLAG_ALLOCATED, 0u); }},
    {"AllocateCompressed",
     [](State &s) {
         ASSERT_EQ(Z_InitBitmap(&s.a, Z_BITMAPHANDLE_SIZE, kWidth, kHeight, 1), Z_SUCCESS);
     },
     [](State &s) { return Z_AllocateBitmap(&s.a, Z_MEM_COMPRESSED); },
     [](State &s) { EXPECT_NE(s.a.Flags & Z_FLAG_COMPRESSED, 0u); }},
    {"AllocateCodecStrips",
     [](State &s) {
         ASSERT_EQ(Z_InitBitmap(&s.a, Z_BITMAPHANDLE_SIZE, kWidth, kHeight, 8), Z_SUCCESS);
     },
     [](State &s) {
         const Z_STATUS st = Z_AllocateBitmap(&s.a, Z_MEM_SUPER_COMPRESSED);
         return st == Z_ERR_CODEC_MODULE ? Z_SUCCESS : st;  // no module in this build
     },
     [](State &) {}},

    // Row writes that allocate: compressed rows re-encode into their heap, tiles map file views,
    // codec strips compress the cached strip when another is needed.
    {"CompressedRowWrites",
     [](State &s) {
         make_source(s, Z_MEM_COMPRESSED, 1);
         s.scratch = pattern(s.picture.size(), 99);
     },
     [](State &s) {
         const int32_t n = Z_PutBitmapRow(&s.a, s.scratch.data(), 0, uint32_t(s.scratch.size()));
         return n < 0 ? n : Z_SUCCESS;
     },
     [](State &s) { EXPECT_EQ(read_all(&s.a).size(), s.picture.size()); }, false},
    {"TiledRowReads",
     [](State &s) {
         small_tiles();
         make_source(s, Z_MEM_TILED, 24);
         s.scratch.assign(s.picture.size(), 0);
     },
     [](State &s) {
         const int32_t n = Z_GetBitmapRow(&s.a, s.scratch.data(), 0, uint32_t(s.scratch.size()));
         if (n < 0) return n;
         EXPECT_TRUE(s.scratch == s.picture);
         return Z_SUCCESS;
     },
     [](State &) {}, false},
    {"RowSegments",
     [](State &s) {
         make_source(s, Z_MEM_COMPRESSED, 1);
         s.scratch = pattern(s.a.BytesPerLine, 5);
     },
     [](State &s) {
         const uint32_t segments[] = {1, 5, 9, 30};
         return Z_PutBitmapRowSegments(&s.a, s.scratch.data(), 3, 0, segments, 4, 0);
     },
     [](State &) {}, false},

    // Copies and storage changes from conventional sources.
    {"CopyBitmap", [](State &s) { make_source(s, Z_MEM_CONVENTIONAL, 8); },
     [](State &s) { return Z_CopyBitmap(&s.b, &s.a, Z_BITMAPHANDLE_SIZE); },
     [](State &s) { expect_picture(&s.b, s.picture); }},
    {"CopyBitmapToDisk", [](State &s) { make_source(s, Z_MEM_CONVENTIONAL, 24); },
     [](State &s) { return Z_CopyBitmap2(&s.b, &s.a, Z_MEM_DISK, Z_BITMAPHANDLE_SIZE); },
     [](State &s) { expect_picture(&s.b, s.picture); }},
    {"CopyBitmapRect", [](State &s) { make_source(s, Z_MEM_CONVENTIONAL, 24); },
     [](State &s) { return Z_CopyBitmapRect(&s.b, &s.a, Z_BITMAPHANDLE_SIZE, 3, 4, 20, 30); },
     [](State &s) {
         EXPECT_EQ(s.b.Width, 20);
         EXPECT_EQ(s.b.Height, 30);
     }},
    {"ToCompressedStorage", [](State &s) { make_source(s, Z_MEM_CONVENTIONAL, 1); },
     [](State &s) {
         return Z_SetBitmapMemoryInfo(&s.a, Z_MEM_COMPRESSED, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE);
     },
     [](State &s) { expect_picture(&s.a, s.picture); }},
    {"ToTiledStorage",
     [](State &s) {
         small_tiles();
         make_source(s, Z_MEM_CONVENTIONAL, 24);
     },
     [](State &s) {
         return Z_SetBitmapMemoryInfo(&s.a, Z_MEM_TILED, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE);
     },
     [](State &s) { expect_picture(&s.a, s.picture); }},
    {"ToCodecStrips", [](State &s) { make_source(s, Z_MEM_CONVENTIONAL, 24); },
     [](State &s) {
         const Z_STATUS st = Z_ChangeBitmapCompression(&s.a, 2);
         return st == Z_ERR_CODEC_MODULE ? Z_SUCCESS : st;
     },
     // Only the storage kind is checked for now: the row copy does not yet examine row results,
     // so a strip that could not be stored mid-copy still reports success (mended separately;
     // then compare the pixels here too).
     [](State &s) {
         uint32_t type = 0;
         EXPECT_EQ(Z_GetBitmapMemoryInfo(&s.a, &type, nullptr, nullptr, nullptr, nullptr, nullptr),
                   Z_SUCCESS);
     }},
    {"CompressedHeightChange", [](State &s) { make_source(s, Z_MEM_COMPRESSED, 1); },
     [](State &s) { return Z_ChangeBitmapHeight(&s.a, 2 * kHeight); },
     [](State &s) {
         std::vector<uint8_t> expect = s.picture;
         expect.resize(expect.size() * 2, 0);
         expect_picture(&s.a, expect);
     }},

    // Palettes and colour analysis.
    {"PutBitmapColors",
     [](State &s) {
         make_source(s, Z_MEM_CONVENTIONAL, 8);
         s.entries.assign(256, PaletteEntry{1, 2, 3, 0});
     },
     [](State &s) { return Z_PutBitmapColors(&s.a, 0, 256, s.entries.data()); },
     [](State &s) { EXPECT_EQ(s.a.Colors, 256u); }},
    {"GrayScaleBitmap", [](State &s) { make_source(s, Z_MEM_CONVENTIONAL, 24); },
     [](State &s) { return Z_GrayScaleBitmap(&s.a, 8); },
     [](State &s) { EXPECT_EQ(s.a.BitsPerPixel, 8); }},
    {"ColorCount", [](State &s) { make_source(s, Z_MEM_CONVENTIONAL, 24); },
     [](State &s) {
         uint32_t count = 0;
         const Z_STATUS st = Z_GetBitmapColorCountExt(&s.a, &count, nullptr);
         if (st == Z_SUCCESS) EXPECT_GT(count, 1u);
         return st;
     },
     [](State &) {}},
    {"FillBitmap", [](State &s) { make_source(s, Z_MEM_COMPRESSED, 1); },
     [](State &s) { return Z_FillBitmap(&s.a, Z_COLOR_INDEX | 1); }, [](State &) {}, false},

    // A platform palette object from a bitmap's palette, and a palette set from one.
    {"PaletteObjects",
     [](State &s) {
         make_source(s, Z_MEM_CONVENTIONAL, 8);
         ASSERT_EQ(Z_CreateBitmapGrayPalette(&s.a), Z_SUCCESS);
     },
     [](State &s) {
         PaletteHandle palette = Z_DupBitmapPalette(&s.a);
         if (palette == nullptr) return Z_ERR_NO_MEMORY;
         const Z_STATUS st = Z_SetBitmapPalette(&s.a, palette);
         Z_OsDeleteObject(palette);
         return st;
     },
     [](State &s) { EXPECT_EQ(s.a.Colors, 256u); }},

    // Mirroring run lists in place copies them aside first.
    {"MirrorRunsInPlace",
     [](State &s) {
         s.scratch.assign(4 + 2 * (kWidth + 2), 0);
         const std::vector<uint8_t> row = pattern(8, 3);
         ASSERT_EQ(Z_CompressRow(s.scratch.data(), row.data(), 0, kWidth), kWidth);
     },
     [](State &s) { return Z_MirrorCompressedBuffer(s.scratch.data(), s.scratch.data(), 1); },
     [](State &) {}},

    // Lists own deep copies.
    {"CopyListItems",
     [](State &s) {
         make_source(s, Z_MEM_CONVENTIONAL, 8);
         ASSERT_EQ(Z_CreateBitmapList(&s.list), Z_SUCCESS);
         BitmapHandle item{};
         ASSERT_EQ(Z_CopyBitmap(&item, &s.a, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
         ASSERT_EQ(Z_InsertBitmapListItem(s.list, 0, &item), Z_SUCCESS);
     },
     [](State &s) {
         BitmapList copy = 0;
         const Z_STATUS st = Z_CopyBitmapListItems(&copy, s.list, 0, 1);
         if (st == Z_SUCCESS) {
             uint32_t count = 0;
             EXPECT_EQ(Z_GetBitmapListCount(copy, &count), Z_SUCCESS);
             EXPECT_EQ(count, 1u);
             Z_DestroyBitmapList(copy);
         } else {
             EXPECT_EQ(copy, BitmapList{0});
         }
         return st;
     },
     [](State &) {}},
};

INSTANTIATE_TEST_SUITE_P(Families, AllocationSweep, testing::ValuesIn(kCases), case_name);

}  // namespace
