// Test support for the geometry suite: bitmaps in every storage kind (row kinds, compressed
// rows, codec strips), filled with random pixels, read back as pixel grids, and the reference
// transforms those grids should undergo.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "color/packed.h"
#include "orvakit.h"
#include "store/codec_modules.h"
#include "support/storage_kinds.h"

namespace geometry_test {

enum class Kind { Conventional, Caller, Movable, Disk, TiledMemory, TiledFiles, Compressed, Codec };

inline constexpr Kind kAllKinds[] = {Kind::Conventional, Kind::Caller,      Kind::Movable,
                                     Kind::Disk,         Kind::TiledMemory, Kind::TiledFiles,
                                     Kind::Compressed,   Kind::Codec};

inline const char *kind_name(Kind k) {
    switch (k) {
        case Kind::Compressed:
            return "Compressed";
        case Kind::Codec:
            return "Codec";
        default:
            return orva_test::storage_name(static_cast<orva_test::Storage>(k));
    }
}

// Whether a bitmap of this depth can be held in this kind on this build.
inline bool kind_supports(Kind k, int32_t bpp, int32_t height) {
    if (k == Kind::Compressed) return bpp == 1;
    if (k == Kind::Codec) {
        if (bpp != 1 && bpp != 8 && bpp != 24) return false;
        const uint32_t index = bpp == 1 ? z::store::kBitonalModule : z::store::kContoneModule;
        z::store::CodecEntryPoints entry{};
        if (z::store::acquire_codec_module(index, &entry) != Z_SUCCESS) return false;
        z::store::release_codec_module(index);
        return true;
    }
    if (k == Kind::TiledMemory || k == Kind::TiledFiles) {
        return height > static_cast<int32_t>(orva_test::kRowsPerTile);
    }
    return true;
}

// A bitmap in `kind`, freed on destruction.
class Picture {
public:
    Picture(Kind kind, int32_t width, int32_t height, int32_t bpp) {
        if (kind == Kind::Compressed || kind == Kind::Codec) {
            bm_ = std::make_unique<BitmapHandle>();
            status_ = Z_InitBitmap(bm_.get(), Z_BITMAPHANDLE_SIZE, width, height, bpp);
            if (status_ == Z_SUCCESS) {
                status_ =
                    Z_AllocateBitmap(bm_.get(), kind == Kind::Compressed ? Z_MEM_COMPRESSED
                                                                         : Z_MEM_SUPER_COMPRESSED);
            }
        } else {
            rows_ = std::make_unique<orva_test::KindBitmap>(static_cast<orva_test::Storage>(kind),
                                                            width, height, bpp);
            status_ = rows_->status();
        }
    }
    ~Picture() {
        if (bm_) Z_FreeBitmap(bm_.get());
    }
    BitmapHandle *get() { return bm_ ? bm_.get() : rows_->get(); }
    Z_STATUS status() const { return status_; }

private:
    std::unique_ptr<BitmapHandle> bm_;
    std::unique_ptr<orva_test::KindBitmap> rows_;
    Z_STATUS status_;
};

// Pixels by value, row-major in stored order.
struct Grid {
    int32_t width = 0, height = 0;
    std::vector<uint64_t> px;
    uint64_t at(int32_t x, int32_t y) const { return px[size_t(y) * width + x]; }
    bool operator==(const Grid &o) const {
        return width == o.width && height == o.height && px == o.px;
    }
};

inline uint64_t read_pixel(const uint8_t *row, int32_t x, int32_t bpp) {
    if (bpp < 8) return z::color::read_bits(row, x, bpp);
    if (bpp == 12) return z::color::read_gray12(row, x);
    uint64_t v = 0;
    const int32_t n = bpp / 8;
    for (int32_t i = 0; i < n; ++i) v |= uint64_t{row[size_t(x) * n + i]} << (8 * i);
    return v;
}

inline void write_pixel(uint8_t *row, int32_t x, int32_t bpp, uint64_t v) {
    if (bpp < 8) return z::color::write_bits(row, x, bpp, static_cast<uint32_t>(v));
    if (bpp == 12) return z::color::write_gray12(row, x, static_cast<uint32_t>(v));
    const int32_t n = bpp / 8;
    for (int32_t i = 0; i < n; ++i) row[size_t(x) * n + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint64_t pixel_mask(int32_t bpp) {
    return bpp == 64 ? ~uint64_t{0} : (uint64_t{1} << bpp) - 1;
}

inline Grid random_grid(int32_t w, int32_t h, int32_t bpp, uint32_t seed) {
    std::mt19937_64 rng(seed);
    Grid g{w, h, std::vector<uint64_t>(size_t(w) * h)};
    for (uint64_t &v : g.px) v = rng() & pixel_mask(bpp);
    return g;
}

// Rows of a grid, packed with zero pad bits.
inline std::vector<uint8_t> pack_grid(const Grid &g, int32_t bpp) {
    const uint32_t stride = ((uint32_t(g.width) * bpp + 31) >> 3) & ~3u;
    std::vector<uint8_t> out(size_t(stride) * g.height + 8, 0);
    for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = 0; x < g.width; ++x)
            write_pixel(out.data() + size_t(y) * stride, x, bpp, g.at(x, y));
    out.resize(size_t(stride) * g.height);
    return out;
}

inline Grid unpack_grid(const uint8_t *rows, int32_t w, int32_t h, int32_t bpp) {
    const uint32_t stride = ((uint32_t(w) * bpp + 31) >> 3) & ~3u;
    Grid g{w, h, std::vector<uint64_t>(size_t(w) * h)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            g.px[size_t(y) * w + x] = read_pixel(rows + size_t(y) * stride, x, bpp);
    return g;
}

inline ::testing::AssertionResult store_grid(BitmapHandle *bm, const Grid &g) {
    const std::vector<uint8_t> rows = pack_grid(g, bm->BitsPerPixel);
    for (int32_t y = 0; y < g.height; ++y) {
        if (Z_PutBitmapRow(bm, rows.data() + size_t(y) * bm->BytesPerLine, y, bm->BytesPerLine) !=
            int32_t(bm->BytesPerLine)) {
            return ::testing::AssertionFailure() << "row " << y << " not stored";
        }
    }
    return ::testing::AssertionSuccess();
}

inline Grid load_grid(BitmapHandle *bm) {
    std::vector<uint8_t> rows(size_t(bm->BytesPerLine) * bm->Height);
    for (int32_t y = 0; y < bm->Height; ++y) {
        if (Z_GetBitmapRow(bm, rows.data() + size_t(y) * bm->BytesPerLine, y, bm->BytesPerLine) !=
            int32_t(bm->BytesPerLine)) {
            return {};
        }
    }
    return unpack_grid(rows.data(), bm->Width, bm->Height, bm->BitsPerPixel);
}

// ---- Reference transforms on stored pixels ----------------------------------------------------

inline Grid flipped(const Grid &g) {
    Grid o = g;
    for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = 0; x < g.width; ++x)
            o.px[size_t(y) * g.width + x] = g.at(x, g.height - 1 - y);
    return o;
}

inline Grid reversed(const Grid &g) {
    Grid o = g;
    for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = 0; x < g.width; ++x)
            o.px[size_t(y) * g.width + x] = g.at(g.width - 1 - x, y);
    return o;
}

// Clockwise: (x, y) -> (H - 1 - y, x); counterclockwise: (x, y) -> (y, W - 1 - x).
inline Grid turned(const Grid &g, bool cw) {
    Grid o{g.height, g.width, std::vector<uint64_t>(g.px.size())};
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
            const int32_t nx = cw ? g.height - 1 - y : y;
            const int32_t ny = cw ? x : g.width - 1 - x;
            o.px[size_t(ny) * o.width + nx] = g.at(x, y);
        }
    }
    return o;
}

}  // namespace geometry_test
