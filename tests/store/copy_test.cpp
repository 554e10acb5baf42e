// Duplication, pixel copies, rectangle copies and trims.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "orvakit.h"
#include "support/region_module.h"

// Scratch row buffers of the copies come from nothrow array new. A test arms g_fail_new_bytes to
// make the next such request of exactly that many bytes fail; every other request is served.
namespace {
// Zero means disarmed. The counter is a plain global without locking, so arm it only around code
// that allocates on the test's own thread.
size_t g_fail_new_bytes = 0;
}  // namespace

// A replacement allocation function has to be a global, non-static function, which is why it
// stands between the two unnamed namespaces. It serves nothrow array requests of the whole test
// program, not just those of the copies. Memory still comes from the ordinary array new, so the
// ordinary array delete releases it.
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
    if (g_fail_new_bytes != 0 && bytes == g_fail_new_bytes) {
        // Disarming before the return makes the failure happen once. It also leaves a trace: a
        // test that finds the value back at 0 knows that a request of this size was made.
        g_fail_new_bytes = 0;
        return nullptr;
    }
    // The operator is noexcept, so a bad_alloc leaving it would end the program. Callers of the
    // nothrow form expect a null pointer.
    try {
        return ::operator new[](bytes);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using test_support::RegionRects;
using test_support::ScopedRegionModule;
using test_support::SetRectRegion;

// Pixel x of a packed row, for every depth (sub-byte MSB first, the 12-bit pair packing, whole
// bytes otherwise), as up to 64 bits.
uint64_t pixel(const uint8_t *row, int64_t x, int bpp) {
    // Two pixels share three bytes. The even pixel takes byte 0 as its low eight bits and the low
    // nibble of byte 1 as its high four; the odd pixel takes the high nibble of byte 1 as its low
    // four bits and byte 2 above them. Bytes 0x34 0x52 0x67 give 0x234 and then 0x675.
    if (bpp == 12) {
        const uint8_t *b = row + (x / 2) * 3;
        return (x & 1) ? (b[1] >> 4) | (uint64_t{b[2]} << 4)
                       : b[0] | (static_cast<uint64_t>(b[1] & 0xF) << 8);
    }
    if (bpp < 8) {
        uint64_t v = 0;
        // Collecting bit by bit lets a pixel cross a byte border, as depths 3, 5, 6 and 7 do. At
        // depth 3, pixel 2 covers bits 6, 7 and 8: the last two bits of byte 0 and the top bit of
        // byte 1.
        for (int i = 0; i < bpp; ++i) {
            const int64_t bit = x * bpp + i;
            v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    }
    // Starting from 0 keeps the bytes above a narrow pixel clear, so equal pixels of one depth
    // compare as equal numbers. The memcpy also copes with unaligned pixels, such as 24-bit pixel
    // 1 at byte 3.
    uint64_t v = 0;
    std::memcpy(&v, row + x * (bpp / 8), bpp / 8);
    return v;
}

// Creates a bitmap and fills it with bytes that depend only on the seed, so a failing test repeats
// exactly. The record is returned by value and the caller releases it with Z_FreeBitmap. Failures
// are recorded with EXPECT because the ASSERT macros cannot be used in a function that returns a
// value.
BitmapHandle random_bitmap(int32_t w, int32_t h, int bpp, uint32_t seed,
                           uint32_t type = Z_MEM_CONVENTIONAL) {
    BitmapHandle bm;
    EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, type, w, h, bpp,
                             bpp == 12 ? Z_ORDER_GRAY : Z_ORDER_BGR, nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    std::mt19937 rng(seed);
    std::vector<uint8_t> row(bm.BytesPerLine);
    for (int32_t y = 0; y < h; ++y) {
        // The whole row is filled, pad bits included. A copy that reads past the last source pixel
        // therefore picks up noise instead of zeros and shows up in the pixel comparisons.
        for (auto &b : row) b = static_cast<uint8_t>(rng());
        EXPECT_EQ(Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
                  static_cast<int32_t>(bm.BytesPerLine));
    }
    return bm;
}

// Returns all BytesPerLine bytes, so comparing two of these rows also compares their padding. A
// short or failed read is recorded as a test failure, but the buffer is still returned.
std::vector<uint8_t> read_row(BitmapHandle &bm, int32_t y) {
    std::vector<uint8_t> row(bm.BytesPerLine);
    EXPECT_EQ(Z_GetBitmapRow(&bm, row.data(), y, bm.BytesPerLine),
              static_cast<int32_t>(bm.BytesPerLine));
    return row;
}

TEST(DupBitmapNewDim, SharesOrOwnsByFlags) {
    ScopedRegionModule regions;
    BitmapHandle src = random_bitmap(20, 10, 8, 1);
    SetRectRegion(&src, {{2, 2, 8, 8}});
    src.Flags |= Z_FLAG_ATTRIBUTE | Z_FLAG_PLAYBACK_1;
    src.PlaybackValue3 = 77;
    src.XResolution = 300;
    src.ViewPerspective = 6;

    BitmapHandle shared;
    // With flags 0 the new record gets its own dimensions, 5 by 6 here, but no storage. Palette
    // and region are the source's own pointers, while scalar fields such as resolution and
    // playback values are carried over.
    ASSERT_EQ(Z_DupBitmapNewDim(&shared, &src, Z_BITMAPHANDLE_SIZE, 5, 6, 8, 0), Z_SUCCESS);
    EXPECT_EQ(shared.Palette, src.Palette);
    EXPECT_EQ(shared.Region, src.Region);
    EXPECT_FALSE(shared.Flags & Z_FLAG_ALLOCATED);
    EXPECT_TRUE(shared.Flags & Z_FLAG_ATTRIBUTE);
    EXPECT_TRUE(shared.Flags & Z_FLAG_PLAYBACK_1);
    EXPECT_EQ(shared.PlaybackValue3, 77);
    EXPECT_EQ(shared.XResolution, 300);
    EXPECT_EQ(shared.ViewPerspective, 6u);
    EXPECT_EQ(shared.Width, 5);
    // The undo takes the same flags as the duplication, since they tell which parts belong to the
    // duplicate. Here that is none of them.
    EXPECT_EQ(Z_FreeDuplicateBitmap(&shared, 0), Z_SUCCESS);
    EXPECT_NE(src.Palette[3].Red + 1, 0);  // still readable: nothing shared was released

    BitmapHandle own;
    // 15 sets all four low flag bits, and the duplicate then has its own storage, palette and
    // region. The palette must match in content but not in address.
    ASSERT_EQ(Z_DupBitmapNewDim(&own, &src, Z_BITMAPHANDLE_SIZE, 20, 10, 8, 15), Z_SUCCESS);
    EXPECT_TRUE(own.Flags & Z_FLAG_ALLOCATED);
    EXPECT_NE(own.Palette, src.Palette);
    EXPECT_EQ(std::memcmp(own.Palette, src.Palette, 256 * sizeof(PaletteEntry)), 0);
    ASSERT_NE(own.Region, nullptr);
    EXPECT_NE(own.Region, src.Region);
    ASSERT_EQ(RegionRects(&own).size(), 1u);
    EXPECT_EQ(RegionRects(&own)[0].left, 2);
    EXPECT_EQ(Z_FreeDuplicateBitmap(&own, 15), Z_SUCCESS);

    EXPECT_EQ(Z_DupBitmapNewDim(nullptr, &src, Z_BITMAPHANDLE_SIZE, 1, 1, 8, 0), Z_ERR_NO_BITMAP);
    // The size passed in is checked against the record, so 12 is refused before a duplicate is
    // made.
    EXPECT_EQ(Z_DupBitmapNewDim(&own, &src, 12, 1, 1, 8, 0), Z_ERR_BAD_STRUCT_SIZE);
    Z_FreeBitmap(&src);
    EXPECT_EQ(Z_DupBitmapNewDim(&own, &src, Z_BITMAPHANDLE_SIZE, 1, 1, 8, 0), Z_ERR_NO_BITMAP);
    // The count can reach 0 only once both the source's region and the duplicate's separate one
    // have been released, so this check stays last.
    EXPECT_EQ(test_support::LiveRegionObjects(), 0);
}

TEST(CopyBitmapData, CopiesEveryRowAndChecksLayout) {
    BitmapHandle src = random_bitmap(37, 9, 24, 2);
    BitmapHandle dst;
    // The target is on disk and the source in memory: the copy depends on matching geometry, not
    // on matching storage.
    ASSERT_EQ(
        Z_CreateBitmap(&dst, Z_BITMAPHANDLE_SIZE, Z_MEM_DISK, 37, 9, 24, 1, nullptr, 0, nullptr, 0),
        Z_SUCCESS);
    ASSERT_EQ(Z_CopyBitmapData(&dst, &src), Z_SUCCESS);
    for (int y = 0; y < 9; ++y) EXPECT_EQ(read_row(dst, y), read_row(src, y)) << y;
    // Copying a bitmap onto itself counts as success.
    EXPECT_EQ(Z_CopyBitmapData(&src, &src), Z_SUCCESS);
    Z_FreeBitmap(&dst);
    EXPECT_EQ(Z_CopyBitmapData(&dst, &src), Z_ERR_NO_BITMAP);

    // Each entry differs from the 37 by 9 by 24 source in exactly one value: first the height,
    // then the width, then the depth. A layout check that ignored one of them would let its entry
    // through.
    for (auto geometry : {std::array<int, 3>{37, 8, 24}, {36, 9, 24}, {37, 9, 32}}) {
        ASSERT_EQ(Z_CreateBitmap(&dst, Z_BITMAPHANDLE_SIZE, 1, geometry[0], geometry[1],
                                 geometry[2], 1, nullptr, 0, nullptr, 0),
                  Z_SUCCESS);
        EXPECT_EQ(Z_CopyBitmapData(&dst, &src), Z_ERR_INVALID_PARAMETER);
        Z_FreeBitmap(&dst);
    }
    Z_FreeBitmap(&src);
}

// Filled by the callback, which is a plain function and cannot capture a local vector. It keeps
// its content between copies, so clear it before each copy whose reports are checked.
std::vector<int32_t> g_reports;
// The user pointer carries the status to return. Z_SUCCESS lets the copy go on; another value
// stops it and becomes the result of the copy.
Z_STATUS record_progress(int32_t percent, void *answer) {
    g_reports.push_back(percent);
    return *static_cast<Z_STATUS *>(answer);
}

// The percentages are rounded down: after 2 of 7 rows the report is 200 / 7 = 28. The 0 comes
// before the first row, so a callback that refuses at once, as in the last case, sees a single
// report and no row is copied.
TEST(CopyBitmapData, ReportsProgressAndStopsOnRequest) {
    struct Case {
        int32_t rows;
        Z_STATUS answer;
        std::vector<int32_t> expected;  // empty: only check first/last
    } const cases[] = {
        {3, Z_SUCCESS, {0, 33, 66, 100}},
        {4, Z_SUCCESS, {0, 25, 50, 75, 100}},
        {7, Z_SUCCESS, {0, 14, 28, 42, 57, 71, 85, 100}},
        {5, 5, {0}},
    };
    for (const Case &c : cases) {
        BitmapHandle src = random_bitmap(8, c.rows, 8, 3), dst;
        ASSERT_EQ(
            Z_CreateBitmap(&dst, Z_BITMAPHANDLE_SIZE, 1, 8, c.rows, 8, 0, nullptr, 0, nullptr, 0),
            Z_SUCCESS);
        Z_STATUS answer = c.answer;
        Z_SetCopyStatusCallBack(record_progress, &answer, nullptr, nullptr);
        g_reports.clear();
        EXPECT_EQ(Z_CopyBitmapData(&dst, &src), c.answer);
        // The callback holds a pointer to the local answer, which ends with this pass of the loop.
        // Unregistering also keeps later copies from adding to the reports.
        Z_SetCopyStatusCallBack(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(g_reports, c.expected) << c.rows;
        if (c.answer != Z_SUCCESS) {
            // The source row is random and the target is freshly created, so a difference shows
            // that the copy stopped before row 0.
            EXPECT_NE(read_row(dst, 0), read_row(src, 0)) << "no row copied";
        }
        Z_FreeBitmap(&src);
        Z_FreeBitmap(&dst);
    }

    // More rows than percent: reports only on carries, ending at exactly 100.
    BitmapHandle src = random_bitmap(4, 250, 8, 4), dst;
    ASSERT_EQ(Z_CreateBitmap(&dst, Z_BITMAPHANDLE_SIZE, 1, 4, 250, 8, 0, nullptr, 0, nullptr, 0),
              Z_SUCCESS);
    Z_STATUS ok = Z_SUCCESS;
    Z_SetCopyStatusCallBack(record_progress, &ok, nullptr, nullptr);
    g_reports.clear();
    EXPECT_EQ(Z_CopyBitmapData(&dst, &src), Z_SUCCESS);
    Z_SetCopyStatusCallBack(nullptr, nullptr, nullptr, nullptr);
    // Each of the 250 rows is worth 0.4 percent, so rows 1 and 2 still round down to 0 and only
    // row 3 (1.2) brings the report of 1. That leaves one report for each value from 0 to 100, or
    // 101 in all.
    ASSERT_EQ(g_reports.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(g_reports[i], i);
    Z_FreeBitmap(&src);
    Z_FreeBitmap(&dst);
}

TEST(CopyBitmap, KeepsKindAndOwnsParts) {
    struct Kind {
        uint32_t type;
        int32_t width;  // a whole number of 32-bit units: compressed rows keep pixels only
        int bpp;
        uint32_t flags;  // storage bits of source and copy
    } const kinds[] = {
        {Z_MEM_CONVENTIONAL, 33, 24, 0x3},
        {Z_MEM_DISK, 33, 24, 0x5},
        {Z_MEM_COMPRESSED | Z_MEM_CONVENTIONAL, 64, 1, 0x103},
    };
    for (const Kind &k : kinds) {
        BitmapHandle src = random_bitmap(k.width, 7, k.bpp, 5, k.type);
        BitmapHandle copy;
        ASSERT_EQ(Z_CopyBitmap(&copy, &src, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        // The source is checked too. Without this, a creation that fell back to another storage
        // kind would let the copy's check pass or fail for the wrong reason.
        EXPECT_EQ(src.Flags & Z_FLAG_STORAGE_MASK, k.flags) << k.type;
        EXPECT_EQ(copy.Flags & Z_FLAG_STORAGE_MASK, k.flags) << k.type;
        for (int y = 0; y < 7; ++y) EXPECT_EQ(read_row(copy, y), read_row(src, y)) << k.type;
        Z_FreeBitmap(&copy);
        Z_FreeBitmap(&src);
    }
    BitmapHandle src = random_bitmap(8, 8, 4, 6);
    // As with Z_CopyBitmapData, source and target may be the same record. It stays usable, which
    // the Z_CopyBitmap2 call further down relies on.
    EXPECT_EQ(Z_CopyBitmap(&src, &src, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    EXPECT_EQ(Z_CopyBitmap(nullptr, &src, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER);
    BitmapHandle copy;
    EXPECT_EQ(Z_CopyBitmap(&copy, &src, 100), Z_ERR_BAD_STRUCT_SIZE);
    // Z_CopyBitmap2 takes the storage type from the caller instead of the source, so a
    // conventional bitmap becomes a disk one. Note that the record size is its last argument,
    // after the type.
    ASSERT_EQ(Z_CopyBitmap2(&copy, &src, Z_MEM_DISK, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    EXPECT_EQ(copy.Flags & Z_FLAG_STORAGE_MASK, 0x5u);
    EXPECT_NE(copy.Palette, src.Palette);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(read_row(copy, y), read_row(src, y));
    Z_FreeBitmap(&copy);
    EXPECT_EQ(Z_CopyBitmap2(&copy, &src, 3, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER);
    Z_FreeBitmap(&src);
}

// A complete copy owns its palette, region and overlay set: freeing the source leaves them intact.
TEST(CopyBitmap, OwnsPaletteRegionAndOverlays) {
    ScopedRegionModule regions;
    BitmapHandle src = random_bitmap(30, 12, 8, 21);
    SetRectRegion(&src, {{3, 4, 9, 10}});
    // The set and the overlay record below come from the library's allocator because src takes
    // them over: the test releases them only through Z_FreeBitmap on src.
    auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
    set->StructSize = Z_OVERLAYSET_SIZE;
    set->Entry[3].Bitmap = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
    ASSERT_EQ(Z_CreateBitmap(set->Entry[3].Bitmap, Z_BITMAPHANDLE_SIZE, 1, 5, 5, 1, 0, nullptr, 0,
                             nullptr, 0),
              Z_SUCCESS);
    set->Entry[3].X = 7;
    src.Overlays = set;
    // Saved by value, because the source and its palette are gone by the time the copy is
    // compared.
    const std::vector<PaletteEntry> palette(src.Palette, src.Palette + 256);

    BitmapHandle copy;
    ASSERT_EQ(Z_CopyBitmap(&copy, &src, Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
    EXPECT_NE(copy.Palette, src.Palette);
    EXPECT_NE(copy.Region, src.Region);
    EXPECT_NE(copy.Overlays, src.Overlays);
    // Freeing the source before looking at the copy is the point of the test: a part that was
    // still shared would now be read after its release.
    Z_FreeBitmap(&src);

    ASSERT_NE(copy.Palette, nullptr);
    EXPECT_EQ(std::memcmp(copy.Palette, palette.data(), 256 * sizeof(PaletteEntry)), 0);
    ASSERT_EQ(RegionRects(&copy).size(), 1u);
    EXPECT_EQ(RegionRects(&copy)[0].left, 3);
    ASSERT_NE(copy.Overlays, nullptr);
    // The entries are byte-packed: copy the fields out before comparing.
    const OverlayEntry &e = copy.Overlays->Entry[3];
    BitmapHandle *const overlay = e.Bitmap;
    const int32_t x = e.X;
    // The test filled only Bitmap and X in the source entry, yet the copied entry must carry a
    // palette object.
    const bool has_palette_object = e.PaletteObject != nullptr;
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->Flags & Z_FLAG_ALLOCATED);
    EXPECT_EQ(x, 7);
    EXPECT_TRUE(has_palette_object);
    Z_FreeBitmap(&copy);
    EXPECT_EQ(test_support::LiveRegionObjects(), 0);
}

// Flags 0 share palette, region and overlays; undoing with flags 0 releases none of them.
TEST(DupBitmapNewDim, SharedPartsSurviveTheUndo) {
    ScopedRegionModule regions;
    BitmapHandle src = random_bitmap(16, 8, 8, 22);
    SetRectRegion(&src, {{1, 1, 4, 4}});
    auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
    set->StructSize = Z_OVERLAYSET_SIZE;
    src.Overlays = set;

    BitmapHandle dup;
    ASSERT_EQ(Z_DupBitmapNewDim(&dup, &src, Z_BITMAPHANDLE_SIZE, 16, 8, 8, 0), Z_SUCCESS);
    EXPECT_EQ(dup.Overlays, src.Overlays);
    EXPECT_EQ(dup.Region, src.Region);
    EXPECT_EQ(dup.Palette, src.Palette);
    // The flags repeat those of the duplication. The undo clears the duplicate's pointers without
    // releasing what they point to, so the later Z_FreeBitmap on src is the single release of
    // these parts.
    EXPECT_EQ(Z_FreeDuplicateBitmap(&dup, 0), Z_SUCCESS);
    EXPECT_EQ(dup.Overlays, nullptr);
    EXPECT_EQ(dup.Region, nullptr);
    EXPECT_EQ(dup.Palette, nullptr);
    // The source's parts are still whole (an early release would show under the sanitizers).
    EXPECT_EQ(src.Overlays->StructSize, Z_OVERLAYSET_SIZE);
    ASSERT_EQ(RegionRects(&src).size(), 1u);
    EXPECT_EQ(RegionRects(&src)[0].right, 4);
    Z_FreeBitmap(&src);
    EXPECT_EQ(test_support::LiveRegionObjects(), 0);
}

// A set that cannot be duplicated fails the duplication as a whole: the target keeps nothing (no
// storage, palette or set) and the source's set is untouched. An overlay record without pixels
// fails with Z_ERR_NO_BITMAP, the status the overlay exports give for an overlay without pixels.
TEST(DupBitmapNewDim, OverlaySetFailuresLeaveNothing) {
    struct Case {
        const char *name;
        uint32_t set_size;
        bool empty_entry;  // entry 9 holds a record without pixels
        Z_STATUS expected;
    } const cases[] = {
        {"set of another size", 4000, false, Z_ERR_BAD_STRUCT_SIZE},
        {"overlay without pixels", Z_OVERLAYSET_SIZE, true, Z_ERR_NO_BITMAP},
    };
    for (const Case &c : cases) {
        BitmapHandle src = random_bitmap(12, 6, 8, 25);
        auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
        // Only the recorded size is changed. The block itself has the full size, so writing to its
        // entries stays within bounds.
        set->StructSize = c.set_size;
        auto *first = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
        ASSERT_EQ(Z_CreateBitmap(first, Z_BITMAPHANDLE_SIZE, 1, 6, 6, 1, 0, nullptr, 0, nullptr, 0),
                  Z_SUCCESS);
        // A valid overlay sits in a lower entry than the empty one, so the failure can come after
        // an overlay has already been duplicated and has to be undone.
        set->Entry[2].Bitmap = first;
        if (c.empty_entry) {
            auto *empty = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
            ASSERT_EQ(Z_InitBitmap(empty, Z_BITMAPHANDLE_SIZE, 0, 0, 0), Z_SUCCESS);
            set->Entry[9].Bitmap = empty;
        }
        src.Overlays = set;

        // Zeroed so that the checks after the failed call read defined values.
        BitmapHandle dup{};
        EXPECT_EQ(Z_DupBitmapNewDim(&dup, &src, Z_BITMAPHANDLE_SIZE, 12, 6, 8, 15), c.expected)
            << c.name;
        EXPECT_FALSE(dup.Flags & Z_FLAG_ALLOCATED) << c.name;
        EXPECT_EQ(dup.Palette, nullptr) << c.name;
        EXPECT_EQ(dup.Overlays, nullptr) << c.name;
        BitmapHandle *const still = src.Overlays->Entry[2].Bitmap;
        EXPECT_EQ(still, first) << c.name;
        EXPECT_TRUE(first->Flags & Z_FLAG_ALLOCATED) << c.name;

        if (c.set_size != Z_OVERLAYSET_SIZE) {  // not ours to walk: release its parts by hand
            Z_FreeBitmap(first);
            Z_OsFree(first);
            // Cleared so that freeing src below cannot reach the overlay record that was just
            // released.
            set->Entry[2].Bitmap = nullptr;
        }
        Z_FreeBitmap(&src);
    }
}

// A row buffer that cannot be had fails the copy with Z_ERR_NO_MEMORY and frees what the copy
// made: the target is left without storage, and an in-place crop leaves the source as it was.
TEST(CopyBitmap, RowBufferFailureReleasesTheTarget) {
    // The unusual width gives the row buffer a size that other requests are unlikely to share, so
    // arming that size hits the buffer and nothing else.
    BitmapHandle src = random_bitmap(1237, 6, 8, 23);  // rows of 1240 bytes
    const std::vector<uint8_t> row2 = read_row(src, 2);
    struct Case {
        const char *name;
        size_t buffer_bytes;
        bool in_place;
    } const cases[] = {
        {"copy", 1240, false},
        {"rect", 778, false},  // 777 bytes of row, one spare
        {"in-place crop", 778, true},
    };
    for (const Case &c : cases) {
        BitmapHandle dst{};
        // Armed directly before the call, so that no earlier request can use up the failure.
        g_fail_new_bytes = c.buffer_bytes;
        Z_STATUS s;
        if (std::strcmp(c.name, "copy") == 0) {
            s = Z_CopyBitmap(&dst, &src, Z_BITMAPHANDLE_SIZE);
        } else {
            // A null target selects the in-place crop. The rectangle covers columns 100 to 876 and
            // rows 1 to 4, fully inside the source, so the missing buffer is the only cause of
            // failure.
            s = Z_CopyBitmapRect(c.in_place ? nullptr : &dst, &src, Z_BITMAPHANDLE_SIZE, 100, 1,
                                 777, 4);
        }
        EXPECT_EQ(g_fail_new_bytes, 0u) << c.name << ": the buffer was not requested";
        // Disarms by hand in case the request did not come; otherwise a later allocation of that
        // size would fail in an unrelated place.
        g_fail_new_bytes = 0;
        EXPECT_EQ(s, Z_ERR_NO_MEMORY) << c.name;
        EXPECT_FALSE(dst.Flags & Z_FLAG_ALLOCATED) << c.name;
        EXPECT_EQ(dst.Palette, nullptr) << c.name;
        // These two checks matter most for the in-place crop, where dst is not passed and the
        // source is what could be damaged.
        EXPECT_EQ(src.Width, 1237) << c.name;
        EXPECT_EQ(read_row(src, 2), row2) << c.name;
    }
    Z_FreeBitmap(&src);
}

// The record checks come before the memory type: a bad record size is reported as such, and a
// type that allocation does not accept (0 included) fails the copy, leaving nothing allocated --
// the gray table a gray copy takes along included.
TEST(CopyBitmap, RejectedMemoryTypeLeavesNothing) {
    BitmapHandle src = random_bitmap(10, 4, 8, 24);
    // Gray order and a four-entry table give the copy something extra to take along, so the checks
    // below can show that it is released again on failure.
    src.Order = Z_ORDER_GRAY;
    src.Lut = static_cast<PaletteEntry *>(Z_OsAllocInit(4 * sizeof(PaletteEntry), 1));
    src.LutLength = 4;
    BitmapHandle dst{};
    // Both the record size (100) and the type (0) are wrong here, and the size decides the status.
    EXPECT_EQ(Z_CopyBitmapRect2(&dst, &src, 100, 0, 0, 5, 5, 0), Z_ERR_BAD_STRUCT_SIZE);
    for (uint32_t type : {0u, 3u}) {
        EXPECT_EQ(Z_CopyBitmapRect2(&dst, &src, Z_BITMAPHANDLE_SIZE, 0, 0, 5, 5, type),
                  Z_ERR_INVALID_PARAMETER)
            << type;
        EXPECT_FALSE(dst.Flags & Z_FLAG_ALLOCATED);
        EXPECT_EQ(Z_CopyBitmap2(&dst, &src, type, Z_BITMAPHANDLE_SIZE), Z_ERR_INVALID_PARAMETER)
            << type;
        EXPECT_FALSE(dst.Flags & Z_FLAG_ALLOCATED);
        EXPECT_EQ(dst.Lut, nullptr) << type;
        EXPECT_EQ(dst.Palette, nullptr) << type;
    }
    Z_FreeBitmap(&src);
}

// Every depth, rectangles inside, overlapping and outside the source.
class CopyRectTest : public ::testing::TestWithParam<int> {};

TEST_P(CopyRectTest, MatchesPixelByPixel) {
    const int bpp = GetParam();
    std::mt19937 rng(1000 + bpp);
    BitmapHandle src = random_bitmap(61, 13, bpp, 7 + bpp);
    for (int trial = 0; trial < 40; ++trial) {
        // Left runs from -10 to 69 and top from -3 to 14 against a source of 61 by 13. The
        // rectangles therefore start before the source, inside it, or wholly beyond it, as with
        // left 61 or top 13.
        const int32_t left = static_cast<int32_t>(rng() % 80) - 10;
        const int32_t top = static_cast<int32_t>(rng() % 18) - 3;
        const int32_t w = 1 + static_cast<int32_t>(rng() % 40);
        const int32_t h = 1 + static_cast<int32_t>(rng() % 10);
        BitmapHandle dst;
        // A rectangle that misses the source altogether still succeeds and keeps the requested
        // size, unlike a trim, which clips to the source or fails.
        ASSERT_EQ(Z_CopyBitmapRect(&dst, &src, Z_BITMAPHANDLE_SIZE, left, top, w, h), Z_SUCCESS);
        ASSERT_EQ(dst.Width, w);
        // Target pixels the source does not cover are 0 (the source rows have random pad bits).
        for (int32_t y = 0; y < h; ++y) {
            const int32_t sy = y + top;
            const bool row_inside = sy >= 0 && sy < src.Height;
            const std::vector<uint8_t> drow = read_row(dst, y);
            // For a row outside the source, drow only fills the place of srow. It is not read,
            // because inside is then false for the whole row.
            const std::vector<uint8_t> srow = row_inside ? read_row(src, sy) : drow;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = x + left;
                const bool inside = row_inside && sx >= 0 && sx < src.Width;
                ASSERT_EQ(pixel(drow.data(), x, bpp), inside ? pixel(srow.data(), sx, bpp) : 0)
                    << "bpp " << bpp << " trial " << trial << " at " << x << "," << y;
            }
        }
        Z_FreeBitmap(&dst);
    }
    Z_FreeBitmap(&src);
}

// The list covers all the branches of pixel(): packed depths below 8, the 12-bit pairs, and whole
// bytes up to 64 bits.
INSTANTIATE_TEST_SUITE_P(Depths, CopyRectTest,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64));

// Regression cases: pixels right of the source once took the source row's pad bits.
TEST(CopyBitmapRect, PixelsPastTheSourceAreZero) {
    struct Case {
        const char *name;
        int bpp;
        int32_t width;  // of the source, one row of 0xFF bytes pad included
        int32_t left, rect_width;
    };
    // In the first case the rectangle starts 5 pixels left of a 12-pixel row. Target pixels 5 to
    // 16 are source pixels 0 to 11 and must be 1; pixels 0 to 4 and 17 to 20 must be 0, although
    // the source's pad bits are all set.
    const Case cases[] = {
        {"bits1_12px_from_minus5", 1, 12, -5, 21}, {"bits1_12px_from_0", 1, 12, 0, 20},
        {"bits1_12px_from_3", 1, 12, 3, 20},       {"bits2_5px_from_minus1", 2, 5, -1, 12},
        {"bits4_3px_from_0", 4, 3, 0, 9},          {"bits4_3px_from_1", 4, 3, 1, 8},
        {"bits3_7px_from_minus2", 3, 7, -2, 14},   {"bits12_3px_from_minus1", 12, 3, -1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BitmapHandle src;
        ASSERT_EQ(Z_CreateBitmap(&src, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, c.width, 1, c.bpp,
                                 c.bpp == 12 ? Z_ORDER_GRAY : Z_ORDER_BGR, nullptr, 0, nullptr, 0),
                  Z_SUCCESS);
        const std::vector<uint8_t> ones(src.BytesPerLine, 0xFF);
        ASSERT_EQ(Z_PutBitmapRow(&src, ones.data(), 0, src.BytesPerLine),
                  static_cast<int32_t>(src.BytesPerLine));
        BitmapHandle dst;
        ASSERT_EQ(Z_CopyBitmapRect(&dst, &src, Z_BITMAPHANDLE_SIZE, c.left, 0, c.rect_width, 1),
                  Z_SUCCESS);
        const std::vector<uint8_t> row = read_row(dst, 0);
        // The value of a pixel with all bits set, such as 7 at depth 3 or 4095 at depth 12. The
        // shift needs a depth below 64, which holds for the cases above.
        const uint64_t full = (uint64_t{1} << c.bpp) - 1;
        for (int32_t x = 0; x < c.rect_width; ++x) {
            const int32_t sx = x + c.left;
            EXPECT_EQ(pixel(row.data(), x, c.bpp), sx >= 0 && sx < c.width ? full : 0) << x;
        }
        Z_FreeBitmap(&dst);
        Z_FreeBitmap(&src);
    }
}

// A left or top of INT32_MIN cannot move the region and overlays by its negation: refused with
// nothing made; trims clip it.
TEST(CopyBitmapRect, MostNegativeOffsetsAreRefused) {
    BitmapHandle src = random_bitmap(16, 4, 8, 3);
    BitmapHandle dst{};
    EXPECT_EQ(Z_CopyBitmapRect(&dst, &src, Z_BITMAPHANDLE_SIZE, INT32_MIN, 0, 8, 2),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(dst.Flags & Z_FLAG_ALLOCATED, 0u);
    EXPECT_EQ(
        Z_CopyBitmapRect2(&dst, &src, Z_BITMAPHANDLE_SIZE, 0, INT32_MIN, 8, 2, Z_MEM_CONVENTIONAL),
        Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(dst.Flags & Z_FLAG_ALLOCATED, 0u);
    // The in-place form is refused as well, so the source must still have its old size at the end
    // of the test.
    EXPECT_EQ(Z_CopyBitmapRect(nullptr, &src, Z_BITMAPHANDLE_SIZE, INT32_MIN, INT32_MIN, 8, 2),
              Z_ERR_INVALID_PARAMETER);
    // The right edge is INT32_MIN + INT32_MAX = -1, left of column 0, so clipping leaves nothing
    // and the trim reports an empty result. The next call does the same with the rows.
    EXPECT_EQ(Z_TrimBitmap(&src, INT32_MIN, 0, INT32_MAX, 2), Z_ERR_OUT_OF_RANGE);
    ASSERT_EQ(Z_TrimBitmap(&src, 0, INT32_MIN, 8, INT32_MAX), Z_ERR_OUT_OF_RANGE);
    EXPECT_EQ(src.Width, 16);
    EXPECT_EQ(src.Height, 4);
    Z_FreeBitmap(&src);
}

TEST(CopyBitmapRect, LeftOutsideKeepsFreshColumns) {
    BitmapHandle src = random_bitmap(100, 4, 8, 9);
    BitmapHandle dst;
    // Target column x shows source column x - 10: columns 0 to 9 have no source and stay 0, and
    // columns 10 to 19 take source columns 0 to 9.
    ASSERT_EQ(Z_CopyBitmapRect(&dst, &src, Z_BITMAPHANDLE_SIZE, -10, 0, 20, 4), Z_SUCCESS);
    for (int y = 0; y < 4; ++y) {
        const auto d = read_row(dst, y), s = read_row(src, y);
        for (int x = 0; x < 10; ++x) EXPECT_EQ(d[x], 0);
        for (int x = 10; x < 20; ++x) EXPECT_EQ(d[x], s[x - 10]);
    }
    Z_FreeBitmap(&dst);
    Z_FreeBitmap(&src);
}

TEST(CopyBitmapRect, MovesRegionAndFollowingOverlays) {
    ScopedRegionModule regions;
    BitmapHandle src = random_bitmap(50, 20, 8, 10);
    SetRectRegion(&src, {{10, 5, 30, 15}});
    auto *set = static_cast<OverlaySet *>(Z_OsAllocInit(Z_OVERLAYSET_SIZE, 1));
    set->StructSize = Z_OVERLAYSET_SIZE;
    // Two overlays at the same position differ only in the follow flag set below, so a different
    // position in the copy can only come from that flag.
    for (int i : {0, 1}) {
        set->Entry[i].Bitmap = static_cast<BitmapHandle *>(Z_OsAllocInit(Z_BITMAPHANDLE_SIZE, 1));
        ASSERT_EQ(Z_CreateBitmap(set->Entry[i].Bitmap, Z_BITMAPHANDLE_SIZE, 1, 4, 4, 1, 0, nullptr,
                                 0, nullptr, 0),
                  Z_SUCCESS);
        set->Entry[i].X = 20;
        set->Entry[i].Y = 10;
    }
    set->Entry[0].Flags = Z_OVERLAY_FOLLOWS_BITMAP;
    src.Overlays = set;

    BitmapHandle dst;
    // Positions move by the negated offset (-5, -3). The region's corner goes from (10, 5) to (5,
    // 2), and the following overlay from (20, 10) to (15, 7). The region lies wholly inside the
    // rectangle, so clipping plays no part.
    ASSERT_EQ(Z_CopyBitmapRect(&dst, &src, Z_BITMAPHANDLE_SIZE, 5, 3, 30, 15), Z_SUCCESS);
    ASSERT_EQ(RegionRects(&dst).size(), 1u);
    EXPECT_EQ(RegionRects(&dst)[0].left, 5);
    EXPECT_EQ(RegionRects(&dst)[0].top, 2);
    ASSERT_NE(dst.Overlays, nullptr);
    EXPECT_NE(dst.Overlays, src.Overlays);
    // The entries are byte-packed: copy the fields out before comparing.
    const int32_t x0 = dst.Overlays->Entry[0].X, y0 = dst.Overlays->Entry[0].Y;
    const int32_t x1 = dst.Overlays->Entry[1].X, src_x0 = src.Overlays->Entry[0].X;
    EXPECT_EQ(x0, 15);
    EXPECT_EQ(y0, 7);
    EXPECT_EQ(x1, 20) << "overlay without the follow flag stays";
    EXPECT_EQ(src_x0, 20);
    Z_FreeBitmap(&dst);
    Z_FreeBitmap(&src);
    EXPECT_EQ(test_support::LiveRegionObjects(), 0);
}

TEST(TrimBitmap, CropsInPlace) {
    // At one bit per pixel, the left offset of 3 used below is not a byte border, so the crop has
    // to shift bits and cannot just move bytes.
    BitmapHandle bm = random_bitmap(40, 30, 1, 11);
    std::vector<std::vector<uint8_t>> before;
    // The trim replaces the pixels in place, so the expected rows must be read beforehand.
    for (int y = 0; y < 30; ++y) before.push_back(read_row(bm, y));

    EXPECT_EQ(Z_TrimBitmap(&bm, 50, 0, 10, 10), Z_ERR_OUT_OF_RANGE);
    EXPECT_EQ(bm.Width, 40);
    EXPECT_EQ(Z_TrimBitmap(&bm, 40, 0, 10, 10), Z_ERR_OUT_OF_RANGE) << "zero width";
    EXPECT_EQ(bm.Width, 40);

    // Rows -5 to 9 are asked for and clipped to 0 to 9, which is why the height is 10 and not 15.
    // Row y of the result is row y of the original, while column x comes from column x + 3.
    ASSERT_EQ(Z_TrimBitmap(&bm, 3, -5, 20, 15), Z_SUCCESS);
    EXPECT_EQ(bm.Width, 20);
    EXPECT_EQ(bm.Height, 10);
    for (int y = 0; y < 10; ++y) {
        const auto row = read_row(bm, y);
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(pixel(row.data(), x, 1), pixel(before[y].data(), x + 3, 1)) << x << "," << y;
        }
    }
    Z_FreeBitmap(&bm);
    // After the free the record has no pixels, and a trim reports that as an invalid parameter.
    EXPECT_EQ(Z_TrimBitmap(&bm, 0, 0, 1, 1), Z_ERR_INVALID_PARAMETER);
}

// A disk bitmap whose file was cut short after row 2: reading a later row delivers nothing.
// Every copy and storage change then fails with that read's status, releases what it made and
// leaves the source as it was.
TEST(CopyBitmap, UnreadableRowFailsTheCopy) {
    struct Op {
        const char *name;
        // The entries are lambdas without captures, which convert to this plain function pointer.
        // Operations that work in place ignore dst.
        Z_STATUS (*run)(BitmapHandle *src, BitmapHandle *dst);
    };
    const Op ops[] = {
        {"copy",
         [](BitmapHandle *s, BitmapHandle *d) { return Z_CopyBitmap(d, s, Z_BITMAPHANDLE_SIZE); }},
        {"copy2",
         [](BitmapHandle *s, BitmapHandle *d) {
             return Z_CopyBitmap2(d, s, Z_MEM_CONVENTIONAL, Z_BITMAPHANDLE_SIZE);
         }},
        {"copy_data",
         [](BitmapHandle *s, BitmapHandle *d) {
             EXPECT_EQ(Z_CreateBitmap(d, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, s->Width,
                                      s->Height, 1, 0, nullptr, 0, nullptr, 0),
                       Z_SUCCESS);
             const Z_STATUS st = Z_CopyBitmapData(d, s);
             // This operation needs a target that exists beforehand, so it also frees it; the
             // shared check below expects dst to hold no storage. The status is saved first.
             Z_FreeBitmap(d);
             return st;
         }},
        {"rect",
         [](BitmapHandle *s, BitmapHandle *d) {
             return Z_CopyBitmapRect(d, s, Z_BITMAPHANDLE_SIZE, 1, 0, 30, 8);
         }},
        {"rect2",
         [](BitmapHandle *s, BitmapHandle *d) {
             return Z_CopyBitmapRect2(d, s, Z_BITMAPHANDLE_SIZE, 0, 1, 40, 7, Z_MEM_CONVENTIONAL);
         }},
        {"trim", [](BitmapHandle *s, BitmapHandle *) { return Z_TrimBitmap(s, 2, 1, 30, 6); }},
        {"memory_info",
         [](BitmapHandle *s, BitmapHandle *) {
             return Z_SetBitmapMemoryInfo(s, Z_MEM_CONVENTIONAL, 0, 0, 0, 0, 0, Z_MEMINFO_TYPE);
         }},
        {"compression",
         [](BitmapHandle *s, BitmapHandle *) { return Z_ChangeBitmapCompression(s, 1); }},
    };
    for (const Op &op : ops) {
        SCOPED_TRACE(op.name);
        BitmapHandle src = random_bitmap(40, 8, 1, 21, Z_MEM_DISK);
        ASSERT_EQ(src.Flags & Z_FLAG_DISK, Z_FLAG_DISK);
        const int fd = static_cast<int>(src.StorageHandle);
        // For a disk bitmap the storage handle is used as the file descriptor. The cut keeps the
        // bytes of rows 0 to 2, and the rectangles in the table all reach past row 2, so each
        // operation runs into the missing part.
        ASSERT_EQ(ftruncate(fd, 3 * src.BytesPerLine), 0);
        std::vector<std::vector<uint8_t>> kept;
        for (int32_t y = 0; y < 3; ++y) kept.push_back(read_row(src, y));
        // A plain copy of the record, pointers and handle included. Comparing it later shows that
        // the failed operation did not swap in other storage or another palette.
        const BitmapHandle before = src;

        BitmapHandle dst{};
        EXPECT_EQ(op.run(&src, &dst), Z_ERR_FILE_READ);
        EXPECT_EQ(dst.Flags & Z_FLAG_ALLOCATED, 0u);
        BitmapHandle after = src;  // the row-offset cache follows reads
        after.CachedRow = before.CachedRow;
        after.CachedRowOffset = before.CachedRowOffset;
        EXPECT_EQ(0, std::memcmp(&after, &before, sizeof src));
        // Reading again proves that the file is still open and its rows unchanged, which equal
        // record fields alone would not show.
        for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(read_row(src, y), kept[y]) << y;
        Z_FreeBitmap(&src);
    }
}

}  // namespace
