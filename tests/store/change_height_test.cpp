// Z_ChangeBitmapHeight on every storage kind: kept rows keep their pixels, added rows read as
// zeros, the figures of each kind follow, and refused requests change nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "orvakit.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"
#include "store/tiled.h"
#include "support/storage_kinds.h"

namespace orva_test {
namespace {

// The kinds a height change applies to: the fixture's, but caller storage, plus compressed rows.
struct Kind {
    const char *name;
    bool compressed;
    Storage linear;
};

const Kind kKinds[] = {
    {"Conventional", false, Storage::Conventional},
    {"Movable", false, Storage::Movable},
    {"Disk", false, Storage::Disk},
    {"TiledMemory", false, Storage::TiledMemory},
    {"TiledFiles", false, Storage::TiledFiles},
    {"Compressed", true, Storage::Conventional},
};

class HeightBitmap {
public:
    HeightBitmap(const Kind &kind, int32_t width, int32_t height, int32_t bpp) {
        if (kind.compressed) {
            Z_InitBitmap(&own_, Z_BITMAPHANDLE_SIZE, width, height, bpp);
            status_ = Z_AllocateBitmap(&own_, Z_MEM_COMPRESSED);
            bm_ = &own_;
        } else {
            linear_ = std::make_unique<KindBitmap>(kind.linear, width, height, bpp);
            status_ = linear_->status();
            bm_ = linear_->get();
            // The fixture keeps its movable block locked; a height change needs it unlocked.
            if (kind.linear == Storage::Movable) Z_UnlockBitmap(bm_, 0);
        }
    }
    ~HeightBitmap() {
        if (bm_ == &own_) Z_FreeBitmap(&own_);
    }
    BitmapHandle *get() { return bm_; }
    Z_STATUS status() const { return status_; }

private:
    BitmapHandle own_{};
    std::unique_ptr<KindBitmap> linear_;
    BitmapHandle *bm_ = nullptr;
    Z_STATUS status_ = Z_ERR_NO_BITMAP;
};

// Every row, read under a lock (movable blocks need one for row access). Size is not the
// picture's size for compressed storage, so the rows are counted from Height.
std::vector<uint8_t> read_rows(BitmapHandle *bm) {
    const int32_t locked = Z_LockBitmap(bm);
    const uint32_t bpl = bm->BytesPerLine;
    std::vector<uint8_t> out(size_t{bpl} * static_cast<uint32_t>(bm->Height));
    for (int32_t r = 0; r < bm->Height; ++r) {
        EXPECT_EQ(Z_GetBitmapRow(bm, out.data() + size_t{bpl} * r, r, bpl), int32_t(bpl)) << r;
    }
    Z_UnlockBitmap(bm, locked);
    return out;
}

class HeightChange : public ::testing::TestWithParam<Kind> {};

TEST_P(HeightChange, KeepsRowsAndAddsZeroRows) {
    const Kind kind = GetParam();
    const int32_t bpp = kind.compressed ? 1 : 8;
    const int32_t width = kind.compressed ? 70 : 21;
    HeightBitmap b(kind, width, 8, bpp);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    BitmapHandle *bm = b.get();
    const uint32_t bpl = bm->BytesPerLine;
    std::mt19937 rng(5);
    std::vector<uint8_t> model(size_t{bpl} * 8);
    for (size_t i = 0; i < model.size(); ++i) {
        // Compressed rows keep only Width pixels: the pad bits of the model stay 0.
        const int64_t valid = width - static_cast<int64_t>(i % bpl) * 8;
        const auto byte = static_cast<uint8_t>(rng());
        model[i] = !kind.compressed || valid >= 8 ? byte
                   : valid <= 0                   ? 0
                                : static_cast<uint8_t>(byte & (0xFF << (8 - valid)));
    }
    {
        const int32_t locked = Z_LockBitmap(bm);
        ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bpl * 8), int32_t(bpl * 8));
        Z_UnlockBitmap(bm, locked);
    }

    // The row counts to go through, each checked against the model.
    for (int32_t height : {13, 14, 4, 1, 9, 8}) {
        SCOPED_TRACE("to " + std::to_string(height) + " rows");
        bm->CachedRow = 2;
        ASSERT_EQ(Z_ChangeBitmapHeight(bm, height), Z_SUCCESS);
        EXPECT_EQ(bm->Height, height);
        EXPECT_EQ(bm->CachedRow, 0);
        // Checked before any read, which would map tiles again.
        if (bm->Flags & Z_FLAG_TILED) {
            const z::store::TileTable &t = *z::store::tile_table(*bm);
            EXPECT_EQ(t.TileCount,
                      (static_cast<uint32_t>(height) + kRowsPerTile - 1) / kRowsPerTile);
            EXPECT_LE(t.ConvTiles, t.TileCount);
            // The queue lists exactly the file tiles that have a view, each once.
            std::vector<int> queued(t.TileCount, 0);
            for (uint32_t i = 0; i < t.MappedCount && i < t.TileCount; ++i) {
                const uint32_t q = t.entries()[i].MappedQueue;
                ASSERT_LT(q, t.TileCount);
                ++queued[q];
            }
            for (uint32_t i = 0; i < t.TileCount; ++i) {
                const z::store::TileEntry &e = t.entries()[i];
                const bool viewed = e.TileFile != Z_INVALID_FILE && e.TileView != nullptr;
                EXPECT_EQ(queued[i], viewed ? 1 : 0) << "tile " << i;
            }
        }
        model.resize(size_t{bpl} * static_cast<uint32_t>(height), 0);
        EXPECT_EQ(read_rows(bm), model);
        if (kind.compressed) {
            z::store::CompressedStore &d = z::store::compressed_store(*bm);
            EXPECT_EQ(bm->Size, z::store::heap_size(d.heap));
            uint32_t blocks = 0;
            ASSERT_TRUE(z::store::heap_check(d.heap, &blocks));
            EXPECT_LE(blocks, static_cast<uint32_t>(height)) << "rows that went were released";
        } else {
            EXPECT_EQ(bm->Size, bpl * static_cast<uint32_t>(height));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeightChange, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             return std::string(info.param.name);
                         });

TEST(HeightChangeExport, TenToTwentyRowsOfConventionalStorage) {
    KindBitmap b(Storage::Conventional, 33, 10, 24);
    ASSERT_EQ(b.status(), Z_SUCCESS);
    BitmapHandle *bm = b.get();
    std::vector<uint8_t> model(bm->Size);
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(model.size()));
    ASSERT_EQ(Z_ChangeBitmapHeight(bm, 20), Z_SUCCESS);
    EXPECT_EQ(bm->Size, 20 * bm->BytesPerLine);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bm->Data) % 32, 0u) << "Data stays 32-byte aligned";
    model.resize(bm->Size, 0);
    EXPECT_EQ(read_picture(bm), model);
}

TEST(HeightChangeExport, RefusedRequestsChangeNothing) {
    KindBitmap caller(Storage::Caller, 10, 4, 8);
    KindBitmap locked(Storage::Movable, 10, 4, 8);  // the fixture leaves it locked
    KindBitmap plain(Storage::Conventional, 10, 4, 8);
    BitmapHandle unallocated;
    Z_InitBitmap(&unallocated, Z_BITMAPHANDLE_SIZE, 10, 4, 8);
    BitmapHandle wrong = *plain.get();
    wrong.StructSize = 4;
    struct Case {
        const char *name;
        BitmapHandle *bm;
        int32_t height;
        Z_STATUS want;
    };
    const Case cases[] = {
        {"null", nullptr, 5, Z_ERR_NO_BITMAP},
        {"not allocated", &unallocated, 5, Z_ERR_NO_BITMAP},
        {"struct size", &wrong, 5, Z_ERR_BAD_STRUCT_SIZE},
        {"caller storage", caller.get(), 5, Z_ERR_INVALID_PARAMETER},
        {"locked movable block", locked.get(), 5, Z_ERR_INVALID_PARAMETER},
        {"no rows", plain.get(), 0, Z_ERR_INVALID_PARAMETER},
        {"negative", plain.get(), -3, Z_ERR_INVALID_PARAMETER},
        {"picture past 4 GiB", plain.get(), 0x7FFFFFFF, Z_ERR_TOO_LARGE},
        {"same height", plain.get(), 4, Z_SUCCESS},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Z_ChangeBitmapHeight(c.bm, c.height), c.want) << c.name;
        if (c.bm != nullptr) EXPECT_EQ(c.bm->Height, 4) << c.name;
    }
}

// A file tile that cannot be made stops the growth: Height counts the rows the tiles cover, and
// those rows keep working.
TEST(HeightChangeExport, TiledGrowthStopsAtTheTilesMade) {
    KindBitmap b(Storage::TiledFiles, 16, 7, 8);  // tiles of 3, 3, 1 rows
    ASSERT_EQ(b.status(), Z_SUCCESS);
    BitmapHandle *bm = b.get();
    std::vector<uint8_t> model(bm->Size);
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<uint8_t>(i + 3);
    ASSERT_EQ(Z_PutBitmapRow(bm, model.data(), 0, bm->Size), int32_t(model.size()));

    // A temporary folder that is gone by the time the tiles are made.
    std::vector<Z_WCHAR> saved(Z_MAX_PATH + 1, 0);
    Z_GetTempDirectory(saved.data(), Z_MAX_PATH);
    char folder[] = "/tmp/orva-height-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(Z_SetTempDirectory(wide(std::string(folder) + "/").data()), Z_SUCCESS);
    rmdir(folder);
    const Z_STATUS s = Z_ChangeBitmapHeight(bm, 20);
    Z_SetTempDirectory(saved.data());
    EXPECT_EQ(s, Z_ERR_TEMP_FILE);
    EXPECT_EQ(bm->Height, 9) << "three full tiles: the last one grew, no new tile could be made";
    EXPECT_EQ(bm->Size, 9 * bm->BytesPerLine);
    EXPECT_EQ(z::store::tile_table(*bm)->TileCount, 3u);
    model.resize(bm->Size, 0);
    EXPECT_EQ(read_picture(bm), model);
    ASSERT_EQ(Z_ChangeBitmapHeight(bm, 20), Z_SUCCESS) << "with a temporary folder again";
    model.resize(20 * bm->BytesPerLine, 0);
    EXPECT_EQ(read_picture(bm), model);
}

}  // namespace
}  // namespace orva_test
