// Allocation, the memory-type rules, release and the lock protocol.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orvakit.h"

namespace {

// Allocation turns a memory type, a depth and a size into a storage kind, and these tests read the
// choice back from the flag bits under Z_FLAG_STORAGE_MASK. A record usually comes from make, is
// allocated, inspected and released. Release and locking are then checked on records that own
// their storage, borrow it from the caller or hold a movable block. Memory thresholds belong to a
// thread, so tests that set them run their body on a new thread and join it at once, which leaves
// the main thread with the defaults.
BitmapHandle make(int32_t w, int32_t h, int32_t bpp) {
    BitmapHandle bm;
    EXPECT_EQ(Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, w, h, bpp), Z_SUCCESS);
    return bm;
}

// One memory type at one depth with its expected outcome. For a refused type flags is 0, since the
// record must then carry no storage bits.
struct TypeCase {
    int32_t bpp;
    uint32_t type;
    Z_STATUS status;
    uint32_t flags;  // storage bits on success
};

class MemoryTypeTest : public ::testing::TestWithParam<TypeCase> {};

// The picture is 40 x 30, at most 1200 bytes for the depths in the table, far below the default
// tile size. Size therefore plays no part and the type alone decides.
TEST_P(MemoryTypeTest, ChoosesOrRefuses) {
    const TypeCase c = GetParam();
    BitmapHandle bm = make(40, 30, c.bpp);
    EXPECT_EQ(Z_AllocateBitmap(&bm, c.type), c.status);
    EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, c.flags);
    if (c.status == Z_SUCCESS) {
        ASSERT_NE(bm.LevelMap, nullptr);
        // Successful allocation also sets up a level map in which each value maps to itself.
        for (int i = 0; i < 256; ++i) ASSERT_EQ(bm.LevelMap[i], i);
    } else {
        EXPECT_EQ(bm.LevelMap, nullptr);
    }
    // Also runs after a refused allocation, so release has to accept a record that holds no
    // storage.
    Z_FreeBitmap(&bm);
    EXPECT_EQ(bm.Flags & Z_FLAG_ALLOCATED, 0u);
    EXPECT_EQ(bm.LevelMap, nullptr);
    EXPECT_EQ(bm.Width, 40) << "geometry kept";
}

// A bit that does not apply to the depth is dropped first, and what is left is judged. At 8 bits
// 0x201 leaves 1 and becomes conventional, while 0x200 leaves 0 and is refused just like type 0
// itself.
INSTANTIATE_TEST_SUITE_P(
    Types, MemoryTypeTest,
    ::testing::Values(
        TypeCase{8, Z_MEM_CONVENTIONAL, Z_SUCCESS, 0x3}, TypeCase{8, 0x9, Z_SUCCESS, 0x3},
        TypeCase{8, Z_MEM_USER, Z_SUCCESS, 0x403},
        TypeCase{8, Z_MEM_TILED, Z_SUCCESS, 0x3},  // fits in one tile: conventional
        TypeCase{8, Z_MEM_NO_TILED, Z_SUCCESS, 0x3}, TypeCase{8, Z_MEM_NO_DISK, Z_SUCCESS, 0x3},
        TypeCase{8, 0x201, Z_SUCCESS, 0x3},  // compression dropped above 1 bit
        TypeCase{1, Z_MEM_COMPRESSED, Z_SUCCESS, 0x103},
        TypeCase{1, 0x201, Z_SUCCESS, 0x103},  // at 1 bit the type becomes exactly 0x300
        TypeCase{1, 0x68C, Z_SUCCESS, 0x103},
        TypeCase{8, 0x300, Z_SUCCESS, 0x3},  // 0x100 is left: conventional, no file fallback
        TypeCase{8, Z_MEM_DISK, Z_SUCCESS, 0x5},
        TypeCase{4, 0x401, Z_SUCCESS, 0x3},  // codec dropped at 4 bits
        TypeCase{8, 0x200, Z_ERR_INVALID_PARAMETER, 0}, TypeCase{4, 0x400, Z_ERR_INVALID_PARAMETER, 0},
        TypeCase{8, 3, Z_ERR_INVALID_PARAMETER, 0}, TypeCase{8, 5, Z_ERR_INVALID_PARAMETER, 0},
        TypeCase{8, 6, Z_ERR_INVALID_PARAMETER, 0}, TypeCase{8, 7, Z_ERR_INVALID_PARAMETER, 0},
        TypeCase{8, 0x10, Z_ERR_INVALID_PARAMETER, 0}, TypeCase{8, 0, Z_ERR_INVALID_PARAMETER, 0},
        TypeCase{8, 0x81, Z_ERR_INVALID_PARAMETER, 0}));

TEST(AllocateBitmap, ConventionalIsAlignedAndZeroed) {
    for (int32_t w : {1, 3, 100, 2000}) {
        BitmapHandle bm = make(w, 17, 24);
        ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
        ASSERT_NE(bm.Data, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bm.Data) % 32, 0u);
        // Reaching the next multiple of 32 from the start of the block skips at most 31 bytes.
        EXPECT_LE(bm.DataOffset, 31u);
        EXPECT_NE(bm.StorageHandle, 0u);
        const auto *p = static_cast<const uint8_t *>(bm.Data);
        // The zero check has to come before the fill below, which overwrites the whole picture.
        for (uint32_t i = 0; i < bm.Size; ++i) ASSERT_EQ(p[i], 0) << i;
        std::memset(bm.Data, 0xEE, bm.Size);  // the whole block is writable
        Z_FreeBitmap(&bm);
        EXPECT_EQ(bm.Data, nullptr);
    }
}

TEST(AllocateBitmap, RefusesBadRecordsAndGeometry) {
    EXPECT_EQ(Z_AllocateBitmap(nullptr, 1), Z_ERR_INVALID_PARAMETER);
    BitmapHandle bm = make(10, 10, 8);
    bm.StructSize = 160;
    EXPECT_EQ(Z_AllocateBitmap(&bm, 1), Z_ERR_BAD_STRUCT_SIZE);

    bm = make(0, 10, 8);
    // Here Size agrees with the geometry and is 0, which is out of range. A Size that disagrees
    // with the geometry gives a different status, as StaleSizeIsRefused shows.
    EXPECT_EQ(Z_AllocateBitmap(&bm, 1), Z_ERR_OUT_OF_RANGE) << "Size 0";

    // Sizes that are negative or overflow a step of the calculation. Initialisation accepts them
    // all, as make expects success, so allocation is where they must be stopped.
    struct Geometry {
        int32_t w, h, bpp;
        Z_STATUS status;
    } const cases[] = {
        {-4, 10, 8, Z_ERR_OUT_OF_RANGE},
        {10, -4, 8, Z_ERR_OUT_OF_RANGE},
        {0x7FFFFFFF, 1, 64, Z_ERR_TOO_LARGE},    // Width * BitsPerPixel wraps 32 bits
        {0x04000001, 1, 64, Z_ERR_TOO_LARGE},    // the row formula wraps to 8 bytes
        {0x7FFFFFFF, 1, 8, Z_ERR_TOO_LARGE},     // row over 2^31 - 1 bytes
        {65536, 65536, 8, Z_ERR_TOO_LARGE},      // BytesPerLine * Height wraps to 0
        {100000, 100000, 24, Z_ERR_TOO_LARGE},   // picture over 4 GiB
    };
    for (const Geometry &g : cases) {
        bm = make(g.w, g.h, g.bpp);
        EXPECT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), g.status) << g.w << "x" << g.h;
        // A refusal leaves neither flags nor a level map, so there is nothing to release.
        EXPECT_EQ(bm.Flags, 0u);
        EXPECT_EQ(bm.LevelMap, nullptr);
    }
}

TEST(AllocateBitmap, StaleSizeIsRefused) {
    BitmapHandle bm = make(10, 10, 8);
    // Size was computed for 10 rows. Allocating by it would leave rows 10 to 19 without storage.
    bm.Height = 20;  // Size still says 10 rows
    EXPECT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(bm.LevelMap, nullptr);

    // Regression cases: width 0 with the Size of an earlier width was refused for linear kinds
    // only; compressed and codec storage took it. One check for every kind.
    for (uint32_t type : {Z_MEM_CONVENTIONAL, Z_MEM_DISK, Z_MEM_TILED, Z_MEM_COMPRESSED,
                          Z_MEM_COMPRESSED | Z_MEM_CONVENTIONAL, Z_MEM_SUPER_COMPRESSED}) {
        BitmapHandle narrow = make(10, 10, 1);
        // Width and BytesPerLine are now 0 while Size stays at 40. The status must be the same for
        // each type, including those that do not store plain rows.
        narrow.Width = 0;
        narrow.BytesPerLine = 0;  // Size still says ten 4-byte rows
        EXPECT_EQ(Z_AllocateBitmap(&narrow, type), Z_ERR_INVALID_PARAMETER) << type;
        EXPECT_EQ(narrow.Flags & Z_FLAG_ALLOCATED, 0u) << type;
        EXPECT_EQ(narrow.LevelMap, nullptr) << type;
    }
}

TEST(AllocateBitmap, KeepsReservedFlagBits) {
    BitmapHandle bm = make(10, 10, 8);
    // Z_FLAG_TILED is planted as a leftover storage bit and must disappear. The other bits are not
    // storage bits and have to survive next to the new 0x3.
    bm.Flags = 0x8 | 0x20 | 0x2000 | 0x100000 | Z_FLAG_SIGNED | Z_FLAG_TILED;
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    EXPECT_EQ(bm.Flags, 0x8u | 0x20u | 0x2000u | 0x100000u | Z_FLAG_SIGNED | 0x3u);
    Z_FreeBitmap(&bm);
}

// The buffer belongs to the vector, so release may only forget it. Its 64 bytes are exactly the 8
// x 8 picture, and the filler shows any write during release.
TEST(FreeBitmap, UserStorageIsLeftAlone) {
    std::vector<uint8_t> buffer(64, 0x77);
    BitmapHandle bm = make(8, 8, 8);
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_USER), Z_SUCCESS);
    ASSERT_EQ(Z_SetBitmapDataPointer(&bm, buffer.data(), 64), Z_SUCCESS);
    Z_FreeBitmap(&bm);
    EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, 0u);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0x77);
}

TEST(FreeBitmap, UnallocatedRecordReleasesOnlyOwnedParts) {
    BitmapHandle bm = make(8, 8, 8);
    bm.Palette = Z_CreateNewPalette(Z_IntGetFixedPalette(8), 256);
    ASSERT_NE(bm.Palette, nullptr);
    // Attached by hand to a record without storage. Release frees the palette but not this map, so
    // the test has to free it itself.
    bm.LevelMap = static_cast<uint8_t *>(Z_OsAlloc(256));
    uint8_t *level_map = bm.LevelMap;
    Z_FreeBitmap(&bm);
    EXPECT_EQ(bm.Palette, nullptr);
    EXPECT_EQ(bm.LevelMap, level_map) << "gray parameters go only with the storage";
    Z_OsFree(level_map);
    // Clears the pointer to freed memory before the record is used again.
    bm.LevelMap = nullptr;
    Z_FreeBitmap(nullptr);
    bm.StructSize = 3;
    Z_FreeBitmap(&bm);  // ignored
}

TEST(FreeBitmap, ReleasesOverlaySet) {
    BitmapHandle bm = make(8, 8, 8);
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
    ASSERT_NE(set, nullptr);
    set->StructSize = Z_OVERLAYSET_SIZE;
    // The overlay record comes from the library's allocator because releasing the main bitmap also
    // frees the record, its rows and the set around it. A local variable would not do here.
    auto *overlay = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
    ASSERT_EQ(Z_InitBitmap(overlay, Z_BITMAPHANDLE_SIZE, 8, 8, 1), Z_SUCCESS);
    ASSERT_EQ(Z_AllocateBitmap(overlay, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    // Only entry 3 is filled, so release has to look beyond the start of the set.
    set->Entry[3].Bitmap = overlay;
    bm.Overlays = set;
    Z_FreeBitmap(&bm);  // the sanitizer build reports anything left behind
    EXPECT_EQ(bm.Overlays, nullptr);
}

// A movable-block bitmap as interchange code makes it: rows DataOffset bytes into the block.
BitmapHandle make_movable(uint32_t data_offset) {
    BitmapHandle bm = make(16, 4, 8);
    // The block is larger by data_offset so that the full picture still fits behind the header.
    bm.StorageHandle = Z_OsBlockAlloc(Z_BLOCK_ZEROINIT, bm.Size + data_offset);
    EXPECT_NE(bm.StorageHandle, 0u);
    bm.DataOffset = data_offset;
    // Flags are set by hand and Data stays null until Z_LockBitmap is called. Without
    // Z_FLAG_USER_STORAGE the block belongs to the record and goes with it.
    bm.Flags = Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_MOVABLE_BLOCK;
    return bm;
}

// Release clears the allocated bit and the bits of the kind it released; the other storage bits
// stay until the next allocation.
TEST(FreeBitmap, ClearsOnlyTheReleasedKindsBits) {
    struct Case {
        const char *name;
        int32_t bpp;
        uint32_t type;  // 0: a movable block made by hand
        bool caller_keeps_block;
        // Storage bits expected after allocation and after release. For tiles 0x4003 becomes 0x2:
        // the allocated bit 0x1 and the tile bit 0x4000 go and 0x2 stays.
        uint32_t allocated, freed;
    };
    const Case cases[] = {
        {"conventional", 8, Z_MEM_CONVENTIONAL, false, 0x3, 0x0},
        {"caller", 8, Z_MEM_USER, false, 0x403, 0x0},
        {"compressed", 1, Z_MEM_COMPRESSED, false, 0x103, 0x2},
        {"tiled", 8, Z_MEM_TILED, false, 0x4003, 0x2},
        {"disk", 8, Z_MEM_DISK, false, 0x5, 0x0},
        {"movable", 8, 0, false, 0x1003, 0x1000},
        {"movable_kept_by_caller", 8, 0, true, 0x1403, 0x1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Mask 0x4 applies the tile size alone. If the limit of 0 were applied too, the
        // conventional case with its 256 bytes would end up in tiles.
        std::thread([&c] {
            // Tiles of 64 bytes, so that 16 rows of 16 bytes are tiled.
            ASSERT_EQ(Z_SetMemoryThresholds(0, 0, 64, 0, 0, 0x4), Z_SUCCESS);
            BitmapHandle bm = make(16, 16, c.bpp);
            if (c.type != 0) {
                ASSERT_EQ(Z_AllocateBitmap(&bm, c.type), Z_SUCCESS);
            } else {
                // The block has no header and is never locked, so release has to cope with a null
                // Data pointer.
                bm.StorageHandle = Z_OsBlockAlloc(Z_BLOCK_ZEROINIT, bm.Size);
                ASSERT_NE(bm.StorageHandle, 0u);
                bm.Flags = Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_MOVABLE_BLOCK |
                           (c.caller_keeps_block ? Z_FLAG_USER_STORAGE : 0u);
            }
            // Saved before the release, because the record may no longer hold the handle
            // afterwards.
            const Z_HANDLE block = bm.StorageHandle;
            EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, c.allocated);
            Z_FreeBitmap(&bm);
            EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, c.freed);
            if (c.caller_keeps_block) {
                // Asking for the size shows that the block still exists. The test then frees it,
                // since nobody else will.
                EXPECT_EQ(Z_OsBlockSize(block), bm.Size) << "the caller's block is not freed";
                Z_OsBlockFree(block);
            }
            // The released record is used again without a new initialisation, with the leftover
            // bits still set.
            ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
            EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, 0x3u) << "allocation clears the leftovers";
            Z_FreeBitmap(&bm);
        }).join();
    }
}

TEST(LockBitmap, NestsOnMovableBlocks) {
    BitmapHandle bm = make_movable(40);
    EXPECT_EQ(bm.Data, nullptr);
    // Returns 0 for the first lock and 1 for a nested one. The caller hands that value back to
    // Z_UnlockBitmap, which really unlocks only on 0.
    EXPECT_EQ(Z_LockBitmap(&bm), 0);
    ASSERT_NE(bm.Data, nullptr);
    EXPECT_TRUE(bm.Flags & Z_FLAG_LOCKED);
    void *data = bm.Data;
    // Locking the block directly yields its start, so the difference to Data is the offset of 40.
    // This extra lock needs its own unlock below, or the lock count checked at the end would not
    // reach 0.
    EXPECT_EQ(static_cast<uint8_t *>(data) - static_cast<uint8_t *>(Z_OsBlockLock(bm.StorageHandle)),
              40);
    Z_OsBlockUnlock(bm.StorageHandle);
    EXPECT_EQ(Z_LockBitmap(&bm), 1);
    Z_UnlockBitmap(&bm, 1);
    EXPECT_TRUE(bm.Flags & Z_FLAG_LOCKED) << "inner unlock keeps the outer lock";
    EXPECT_EQ(bm.Data, data);
    // The outer caller passes the 0 it received, so the lock ends and the data pointer is
    // withdrawn.
    Z_UnlockBitmap(&bm, 0);
    EXPECT_FALSE(bm.Flags & Z_FLAG_LOCKED);
    EXPECT_EQ(bm.Data, nullptr);
    EXPECT_EQ(Z_OsBlockLockCount(bm.StorageHandle), 0);
    Z_FreeBitmap(&bm);
    EXPECT_EQ(bm.StorageHandle, 0u);
}

TEST(LockBitmap, FreeingALockedBlockUnlocksFirst) {
    BitmapHandle bm = make_movable(0);
    EXPECT_EQ(Z_LockBitmap(&bm), 0);
    // Release without an unlock first: both the lock bit and the allocated bit must be gone
    // afterwards.
    Z_FreeBitmap(&bm);
    EXPECT_EQ(bm.Flags & (Z_FLAG_LOCKED | Z_FLAG_ALLOCATED), 0u);
}

TEST(LockBitmap, NoEffectOnOtherKinds) {
    EXPECT_EQ(Z_LockBitmap(nullptr), 0);
    Z_UnlockBitmap(nullptr, 0);
    BitmapHandle bm = make(8, 8, 8);
    ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    void *data = bm.Data;
    // Returns 0 as an outermost lock would, so a caller can pair the calls without knowing the
    // kind. The unlock must then leave Data in place.
    EXPECT_EQ(Z_LockBitmap(&bm), 0);
    Z_UnlockBitmap(&bm, 0);
    EXPECT_EQ(bm.Data, data);
    EXPECT_FALSE(bm.Flags & Z_FLAG_LOCKED);
    Z_FreeBitmap(&bm);
}

TEST(CreateBitmap, PalettesAndPerspective) {
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(nullptr, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 8, 0, nullptr, 0, nullptr, 0),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_CreateBitmap(&bm, 1, 1, 4, 4, 8, 0, nullptr, 0, nullptr, 0),
              Z_ERR_BAD_STRUCT_SIZE);

    // Depth 0: 8 bits with a gray ramp.
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 0, 0, nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    EXPECT_EQ(bm.BitsPerPixel, 8);
    // A perspective argument of 0 is stored as 1, whereas the 3 passed further down is kept.
    EXPECT_EQ(bm.ViewPerspective, 1u);
    ASSERT_NE(bm.Palette, nullptr);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(bm.Palette[i].Red, i);
        ASSERT_EQ(bm.Palette[i].Blue, i);
    }
    Z_FreeBitmap(&bm);

    // Fixed palette, and a caller's palette copied.
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 4, 0, nullptr, 3, nullptr, 0),
              Z_SUCCESS);
    ASSERT_NE(bm.Palette, nullptr);
    // A null palette at 4 bits selects the fixed one, whose 16 entries match the 16 values of a
    // pixel.
    EXPECT_EQ(std::memcmp(bm.Palette, Z_IntGetFixedPalette(4), 16 * sizeof(PaletteEntry)), 0);
    EXPECT_EQ(bm.ViewPerspective, 3u);
    Z_FreeBitmap(&bm);
    PaletteEntry two[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 1, 0, two, 0, nullptr, 0), Z_SUCCESS);
    ASSERT_NE(bm.Palette, nullptr);
    // The record must hold its own copy, because release frees the palette and the array here
    // lives on the stack.
    EXPECT_NE(bm.Palette, two);
    EXPECT_EQ(std::memcmp(bm.Palette, two, sizeof two), 0);
    Z_FreeBitmap(&bm);

    // Above 8 bits the order argument is stored; order 5 needs 24 or 48 bits.
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 24, Z_ORDER_RGB, nullptr, 0,
                             nullptr, 0),
              Z_SUCCESS);
    EXPECT_EQ(bm.Order, Z_ORDER_RGB);
    EXPECT_EQ(bm.Palette, nullptr);
    Z_FreeBitmap(&bm);
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 32, Z_ORDER_WIDE_BGR, nullptr, 0,
                             nullptr, 0),
              Z_ERR_INVALID_BPP);

    // A bad perspective is reported with the bitmap left allocated.
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 8, 0, nullptr, 9, nullptr, 0),
              Z_ERR_INVALID_PARAMETER);
    // An error status does not mean that there is nothing to free: the caller still has to release
    // this bitmap.
    EXPECT_TRUE(bm.Flags & Z_FLAG_ALLOCATED);
    Z_FreeBitmap(&bm);
}

TEST(CreateBitmap, AttachesUserData) {
    std::vector<uint8_t> rows(4 * 4);
    BitmapHandle bm;
    ASSERT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_USER, 4, 4, 8, 0, nullptr, 0,
                             rows.data(), 16),
              Z_SUCCESS);
    // The rows are used in place, not copied, so the vector must outlive the bitmap.
    EXPECT_EQ(bm.Data, rows.data());
    Z_FreeBitmap(&bm);
    // 15 bytes are one short of the 4 x 4 picture. The record is released all the same, as after
    // the bad perspective above.
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_USER, 4, 4, 8, 0, nullptr, 0,
                             rows.data(), 15),
              Z_ERR_INVALID_PARAMETER);
    Z_FreeBitmap(&bm);
}

// The fallback chain contiguous -> tiles -> file under the thread's thresholds. Each case runs on
// a fresh thread so that its thresholds start from the defaults.
struct ChainCase {
    // One threshold setting and one picture with the expected kind. The widths are multiples of 4,
    // so rows have no padding and the picture takes width * height bytes.
    const char *name;
    // A reserve or limit of -100 stands for all of the memory, while a tile size of 0 selects the
    // default.
    int32_t reserve, conv_limit, tile_size;
    int32_t width, height;  // 8 bits per pixel
    uint32_t type;
    uint32_t flags;  // storage bits after allocation
};

class AllocationChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(AllocationChainTest, PicksTheStorageKind) {
    const ChainCase c = GetParam();
    std::thread([&c] {
        // Mask 0x7 applies the reserve, the limit and the tile size. The assertion leaves only
        // this lambda when it fails.
        ASSERT_EQ(Z_SetMemoryThresholds(c.reserve, c.conv_limit, c.tile_size, 0, 0, 0x7), Z_SUCCESS);
        BitmapHandle bm = make(c.width, c.height, 8);
        EXPECT_EQ(Z_AllocateBitmap(&bm, c.type), Z_SUCCESS);
        EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, c.flags);
        Z_FreeBitmap(&bm);
    }).join();
}

// With the largest limit a picture of 1100 bytes never exceeds it, so a result other than one
// block must come from the type or the reserve.
constexpr int32_t kMaxLimit = 0x7FFFFFFF;

// A picture of 1100 bytes stays in one block at a limit of 1100 and goes to tiles at 1099. Types
// that rule out tiles go on to a file. 4096 x 4096 is exactly 16 MiB and ignores the limit of 0,
// while one more row of 4096 bytes makes that limit count.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, AllocationChainTest,
    ::testing::Values(
        // 1000 bytes fit the 1000-byte tile: no memory figure is consulted, even a zero limit.
        ChainCase{"fits_type1", 0, 0, 1000, 100, 10, Z_MEM_CONVENTIONAL, 0x3},
        ChainCase{"fits_tiled_becomes_conventional", 0, 0, 1000, 100, 10, Z_MEM_TILED, 0x3},
        ChainCase{"fits_no_tiles", 0, 0, 1000, 100, 10, 0x9, 0x3},
        ChainCase{"fits_no_disk", 0, 0, 1000, 100, 10, Z_MEM_NO_DISK, 0x3},
        ChainCase{"fits_disk", 0, 0, 1000, 100, 10, Z_MEM_DISK, 0x5},
        // 1100 bytes: the limit L decides (Size > L adds the tiled bit).
        ChainCase{"limit_equal_size", 0, 1100, 1000, 100, 11, Z_MEM_CONVENTIONAL, 0x3},
        ChainCase{"limit_one_below", 0, 1099, 1000, 100, 11, Z_MEM_CONVENTIONAL, 0x4003},
        ChainCase{"limit_all_available", 0, -100, 1000, 100, 11, Z_MEM_CONVENTIONAL, 0x3},
        ChainCase{"over_limit_no_tiled_bit", 0, 0, 1000, 100, 11, Z_MEM_NO_TILED, 0x5},
        ChainCase{"over_limit_no_tiles", 0, 0, 1000, 100, 11, 0x9, 0x5},
        ChainCase{"over_limit_no_disk_still_tiles", 0, 0, 1000, 100, 11, Z_MEM_NO_DISK, 0x4003},
        ChainCase{"over_limit_disk", 0, 0, 1000, 100, 11, Z_MEM_DISK, 0x5},
        ChainCase{"tiled_asked", 0, kMaxLimit, 1000, 100, 11, Z_MEM_TILED, 0x4003},
        // A reserve of all the memory leaves no availability A.
        ChainCase{"reserve_everything", -100, kMaxLimit, 1000, 100, 11, Z_MEM_CONVENTIONAL,
                  0x4003},
        ChainCase{"reserve_everything_no_tiles", -100, kMaxLimit, 1000, 100, 11, 0x9, 0x5},
        ChainCase{"reserve_nothing", 0, kMaxLimit, 1000, 100, 11, Z_MEM_CONVENTIONAL, 0x3},
        // TileSize 0 means 16 MiB: exactly 16 MiB takes one block unasked, more consults L.
        ChainCase{"default_tile_16MiB", 0, 0, 0, 4096, 4096, Z_MEM_CONVENTIONAL, 0x3},
        ChainCase{"default_tile_over_16MiB", 0, 0, 0, 4096, 4097, Z_MEM_CONVENTIONAL, 0x4003}),
    [](const ::testing::TestParamInfo<ChainCase> &info) { return std::string(info.param.name); });

TEST(AllocateBitmap, TileSizeDecidesWhetherMemoryIsConsulted) {
    // With the default tile size a 16 MiB bitmap takes one block without asking; a larger one
    // asks and, with ample memory, still gets one block.
    for (int32_t rows : {4096, 4097}) {
        // Runs on the main thread and relies on its default thresholds. A test that changed them
        // outside a thread of its own could alter the result here.
        BitmapHandle bm = make(4096, rows, 8);
        ASSERT_EQ(Z_AllocateBitmap(&bm, Z_MEM_CONVENTIONAL), Z_SUCCESS);
        EXPECT_EQ(bm.Flags & Z_FLAG_STORAGE_MASK, 0x3u);
        Z_FreeBitmap(&bm);
    }
}

}  // namespace
