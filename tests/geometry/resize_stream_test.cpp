// Row-streaming resize: equal sizes give the source back for every method and depth, windows
// against whole rows, rows in both orders, whole rows against the whole-bitmap resize, output
// depth and order, dithering, the read callback (reads per row, failures), refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "color/packed.h"
#include "geometry/picture.h"
#include "orvakit.h"

namespace {

using geometry_test::Grid;

struct Bitmap {
    BitmapHandle bm{};
    Bitmap(const Grid &g, int32_t bpp, uint32_t order = Z_ORDER_BGR) {
        EXPECT_EQ(Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, g.width, g.height,
                                 bpp, order, nullptr, Z_VIEW_TOP_LEFT, nullptr, 0),
                  Z_SUCCESS);
        EXPECT_TRUE(geometry_test::store_grid(&bm, g));
    }
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
    ~Bitmap() { Z_FreeBitmap(&bm); }
    BitmapHandle *get() { return &bm; }
};

// A context freed on destruction.
struct Stream {
    ResizeBitmapContext *ctx = nullptr;
    Z_STATUS status;
    Stream(BitmapHandle *bm, int32_t w, int32_t h, int32_t bpp, uint32_t flags,
           const PaletteEntry *pal = nullptr, uint32_t count = 0,
           Z_RESIZEREADCALLBACK read = nullptr, void *user = nullptr) {
        status = Z_StartResizeBitmap(bm, w, h, bpp, pal, count, flags, read, user, &ctx);
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    ~Stream() {
        if (ctx != nullptr) EXPECT_EQ(Z_StopResizeBitmap(ctx), Z_SUCCESS);
    }
};

uint32_t out_row_bytes(int32_t w, int32_t bpp) {
    return ((uint32_t(w) * bpp + 31) >> 3) & ~3u;
}

// All rows of a stream as a grid of pixels of depth bpp.
Grid stream_grid(Stream &s, int32_t w, int32_t h, int32_t bpp) {
    const uint32_t stride = out_row_bytes(w, bpp);
    std::vector<uint8_t> rows(size_t(stride) * h);
    for (int32_t y = 0; y < h; ++y) {
        EXPECT_EQ(Z_GetResizedRowCol(s.ctx, rows.data() + size_t(y) * stride, y, 0, stride),
                  Z_SUCCESS);
    }
    return geometry_test::unpack_grid(rows.data(), w, h, bpp);
}

void set_gray_palette(BitmapHandle *bm) {
    ASSERT_EQ(Z_CreateBitmapGrayPalette(bm), Z_SUCCESS);
}

constexpr uint32_t kMethods[] = {0, Z_RESIZE_LINEAR, Z_RESIZE_SPLINE};

TEST(ResizeStream, EqualSizesGiveTheSourceBack) {
    struct Case {
        int32_t bpp;
        uint32_t order;
        bool gray_palette;
    };
    const Case cases[] = {
        {1, Z_ORDER_BGR, true},    {4, Z_ORDER_BGR, true},    {8, Z_ORDER_BGR, true},
        {16, Z_ORDER_GRAY, false}, {12, Z_ORDER_GRAY, false}, {24, Z_ORDER_BGR, false},
        {32, Z_ORDER_BGR, false},  {48, Z_ORDER_BGR, false},  {64, Z_ORDER_BGR, false}};
    for (const Case &c : cases) {
        for (uint32_t m : kMethods) {
            const Grid g = geometry_test::random_grid(13, 6, c.bpp, uint32_t(c.bpp * 3 + m));
            Bitmap b(g, c.bpp, c.order);
            if (c.gray_palette) set_gray_palette(b.get());
            Stream s(b.get(), 13, 6, 0, m | Z_RESIZE_ORDER_BGR);
            ASSERT_EQ(s.status, Z_SUCCESS) << c.bpp;
            EXPECT_EQ(stream_grid(s, 13, 6, c.bpp).px, g.px) << "bpp " << c.bpp << " method " << m;
        }
    }
}

// Whole rows match the whole-bitmap resize where both use the same rule: nearest with a
// shrinking height (a growing one repeats the source row whose span holds the row), averaging
// across with a growing height (the same boxes and linear steps).
TEST(ResizeStream, WholeRowsMatchTheWholeBitmapResize) {
    struct Size {
        int32_t ws, hs, wd, hd;
        uint32_t stream, whole;
    };
    const Size sizes[] = {
        {17, 11, 6, 5, 0, Z_SIZE_NEAREST},
        {6, 11, 17, 5, 0, Z_SIZE_NEAREST},
        {17, 5, 6, 11, Z_RESIZE_LINEAR, Z_SIZE_AVERAGE},
        {6, 4, 17, 9, Z_RESIZE_LINEAR, Z_SIZE_AVERAGE},
        {7, 7, 7, 20, Z_RESIZE_LINEAR, Z_SIZE_AVERAGE},
    };
    for (const Size &z : sizes) {
        const Grid g = geometry_test::random_grid(z.ws, z.hs, 24, uint32_t(z.wd * 31 + z.hd));
        Bitmap b(g, 24);
        Stream s(b.get(), z.wd, z.hd, 24, z.stream | Z_RESIZE_ORDER_BGR);
        ASSERT_EQ(s.status, Z_SUCCESS);
        const Grid streamed = stream_grid(s, z.wd, z.hd, 24);
        Bitmap whole(g, 24);
        ASSERT_EQ(Z_SizeBitmap(whole.get(), z.wd, z.hd, z.whole), Z_SUCCESS);
        EXPECT_EQ(streamed.px, geometry_test::load_grid(whole.get()).px)
            << z.ws << "x" << z.hs << " -> " << z.wd << "x" << z.hd << " flags " << z.stream;
    }
}

// A window gives the same pixels as the same columns of a whole row (nearest and linear
// and averaging exactly, the spline close).
TEST(ResizeStream, WindowsMatchWholeRows) {
    struct Case {
        int32_t bpp, ws, wd;
        uint32_t method;
        int tolerance;
    };
    const Case cases[] = {{24, 23, 9, 0, 0},
                          {24, 9, 23, 0, 0},
                          {8, 40, 13, 0, 0},
                          {24, 9, 31, Z_RESIZE_LINEAR, 0},
                          {24, 31, 9, Z_RESIZE_LINEAR, 0},
                          {8, 10, 37, Z_RESIZE_SPLINE, 3}};
    for (const Case &c : cases) {
        const int32_t bpp = c.bpp;
        const Grid g = geometry_test::random_grid(c.ws, 5, bpp, uint32_t(c.ws + c.wd));
        Bitmap b(g, bpp);
        if (bpp == 8) set_gray_palette(b.get());
        Stream s(b.get(), c.wd, 7, bpp, c.method | Z_RESIZE_ORDER_BGR);
        ASSERT_EQ(s.status, Z_SUCCESS);
        const Grid whole = stream_grid(s, c.wd, 7, bpp);
        const int32_t px = bpp / 8;
        for (int32_t y : {0, 3, 6}) {
            for (int32_t x0 : {1, 4, c.wd / 2}) {
                for (int32_t n : {1, 3}) {
                    if (x0 + n > c.wd) continue;
                    std::vector<uint8_t> buf(size_t(n * px));
                    ASSERT_EQ(Z_GetResizedRowCol(s.ctx, buf.data(), y, x0, uint32_t(n * px)),
                              Z_SUCCESS);
                    for (int32_t i = 0; i < n; ++i) {
                        for (int32_t ch = 0; ch < px; ++ch) {
                            const int v = buf[size_t(i * px + ch)];
                            const int w = int((whole.at(x0 + i, y) >> (8 * ch)) & 0xFF);
                            EXPECT_LE(std::abs(v - w), c.tolerance)
                                << "method " << c.method << " " << c.ws << "->" << c.wd << " row "
                                << y << " x " << x0 + i;
                        }
                    }
                }
            }
        }
    }
}

TEST(ResizeStream, RowsInBothOrdersAgree) {
    const Grid g = geometry_test::random_grid(9, 4, 24, 5);
    Bitmap b(g, 24);
    for (uint32_t m : {0u, uint32_t(Z_RESIZE_LINEAR)}) {
        for (int32_t hd : {11, 3}) {
            Stream s(b.get(), 14, hd, 24, m);
            ASSERT_EQ(s.status, Z_SUCCESS);
            const uint32_t stride = out_row_bytes(14, 24);
            std::vector<std::vector<uint8_t>> down(static_cast<size_t>(hd),
                                                   std::vector<uint8_t>(stride, 0));
            std::vector<uint8_t> up(stride);
            for (int32_t y = 0; y < hd; ++y)
                ASSERT_EQ(Z_GetResizedRowCol(s.ctx, down[y].data(), y, 0, stride), Z_SUCCESS);
            for (int32_t y = hd - 1; y >= 0; --y) {
                ASSERT_EQ(Z_GetResizedRowCol(s.ctx, up.data(), y, 0, stride), Z_SUCCESS);
                EXPECT_EQ(up, down[y]) << "method " << m << " height " << hd << " row " << y;
            }
        }
    }
}

TEST(ResizeStream, KnownRowsAndPackedOutput) {
    // Nearest from 3 rows to 4 shows rows 0, 1, 2, 2.
    Bitmap tall(Grid{1, 3, {10, 20, 30}}, 8);
    set_gray_palette(tall.get());
    {
        Stream s(tall.get(), 1, 4, 8, 0);
        ASSERT_EQ(s.status, Z_SUCCESS);
        EXPECT_EQ(stream_grid(s, 1, 4, 8).px, (std::vector<uint64_t>{10, 20, 30, 30}));
    }
    // Linear from 6 rows to 2: row 0 is the truncated mean of rows 0, 1, 2.
    Bitmap six(Grid{1, 6, {10, 20, 31, 40, 50, 60}}, 8);
    set_gray_palette(six.get());
    {
        Stream s(six.get(), 1, 2, 8, Z_RESIZE_LINEAR);
        ASSERT_EQ(s.status, Z_SUCCESS);
        EXPECT_EQ(stream_grid(s, 1, 2, 8).px, (std::vector<uint64_t>{20, 50}));
    }
    // A 1-bit output from column 3 with one byte gets columns 3 to 7 in the top five bits.
    Grid bits{10, 1, {1, 0, 0, 1, 0, 1, 1, 0, 1, 1}};
    Bitmap one(bits, 1);
    set_gray_palette(one.get());
    Stream s(one.get(), 10, 1, 0, 0);
    ASSERT_EQ(s.status, Z_SUCCESS);
    uint8_t byte = 0x5A;
    ASSERT_EQ(Z_GetResizedRowCol(s.ctx, &byte, 0, 3, 1), Z_SUCCESS);
    EXPECT_EQ(byte & 0xF8, 0b10110000);
}

TEST(ResizeStream, OutputDepthOrderAndDithering) {
    Grid g = geometry_test::random_grid(16, 4, 24, 9);
    Bitmap b(g, 24);
    // The 256-entry ramp from black as target: gray levels, no dithering.
    std::vector<PaletteEntry> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    {
        Stream s(b.get(), 16, 4, 8, 0, ramp.data(), 256);
        ASSERT_EQ(s.status, Z_SUCCESS);
        const Grid out = stream_grid(s, 16, 4, 8);
        for (int32_t i = 0; i < 64; ++i) {
            const uint64_t p = g.px[size_t(i)];
            const uint64_t bl = p & 0xFF, gr = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
            EXPECT_EQ(out.px[size_t(i)], (2 * r + 5 * gr + bl + 4) >> 3) << i;
        }
    }
    // A 16-colour palette with Floyd-Steinberg: indexes into it.
    std::vector<PaletteEntry> pal(16);
    for (int i = 0; i < 16; ++i)
        pal[i] = {uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i * 5), 0};
    {
        Stream s(b.get(), 16, 4, 8, uint32_t(Z_DITHER_FLOYD_STEINBERG) << 16, pal.data(), 16);
        ASSERT_EQ(s.status, Z_SUCCESS);
        for (uint64_t v : stream_grid(s, 16, 4, 8).px) EXPECT_LT(v, 16u);
    }
    // RGB output (no order flag) swaps the channels of a BGR source; depth 0 keeps 24 bits.
    {
        Stream s(b.get(), 16, 4, 0, 0);
        ASSERT_EQ(s.status, Z_SUCCESS);
        const Grid out = stream_grid(s, 16, 4, 24);
        for (int32_t i = 0; i < 64; ++i) {
            const uint64_t p = g.px[size_t(i)];
            EXPECT_EQ(out.px[size_t(i)], ((p & 0xFF) << 16) | (p & 0xFF00) | (p >> 16)) << i;
        }
    }
}

struct Reads {
    int calls = 0;
    Z_STATUS fail = Z_SUCCESS;
};

Z_STATUS counting_read(BitmapHandle *bm, void *buffer, int32_t row, int32_t col, uint32_t count,
                       void *user) {
    auto *r = static_cast<Reads *>(user);
    ++r->calls;
    if (r->fail != Z_SUCCESS) return r->fail;
    return Z_GetBitmapRowCol(bm, buffer, row, col, count) == int32_t(count) ? Z_SUCCESS
                                                                            : Z_ERR_FILE_READ;
}

TEST(ResizeStream, ReadCallbackAndFailures) {
    const Grid g = geometry_test::random_grid(30, 10, 24, 12);
    Bitmap b(g, 24);
    for (uint32_t m : kMethods) {
        Reads reads;
        Stream s(b.get(), 60, 40, 24, m, nullptr, 0, counting_read, &reads);
        ASSERT_EQ(s.status, Z_SUCCESS);
        const uint32_t stride = out_row_bytes(60, 24);
        std::vector<uint8_t> row(stride), before(stride);
        for (int32_t y = 0; y < 40; ++y) {
            ASSERT_EQ(Z_GetResizedRowCol(s.ctx, row.data(), y, 0, stride), Z_SUCCESS);
        }
        // Consecutive rows of a growing height read each source row about once.
        EXPECT_LE(reads.calls, 10 + 4) << m;
        // A failing read is returned, writes nothing, and the next request rebuilds.
        ASSERT_EQ(Z_GetResizedRowCol(s.ctx, before.data(), 20, 0, stride), Z_SUCCESS);
        reads.fail = Z_ERR_FILE_READ;
        std::vector<uint8_t> untouched(stride, 0xEE);
        // (Other columns than the kept rows', so the request has to read.)
        EXPECT_EQ(Z_GetResizedRowCol(s.ctx, untouched.data(), 31, 1, stride - 3), Z_ERR_FILE_READ);
        EXPECT_EQ(untouched, std::vector<uint8_t>(stride, 0xEE));
        reads.fail = Z_SUCCESS;
        ASSERT_EQ(Z_GetResizedRowCol(s.ctx, row.data(), 20, 0, stride), Z_SUCCESS);
        EXPECT_EQ(row, before);
    }
}

TEST(ResizeStream, Refusals) {
    Bitmap b(geometry_test::random_grid(20, 10, 24, 1), 24);
    ResizeBitmapContext *ctx = nullptr;
    EXPECT_EQ(Z_StartResizeBitmap(nullptr, 5, 5, 24, nullptr, 0, 0, nullptr, nullptr, &ctx),
              Z_ERR_NO_BITMAP);
    EXPECT_EQ(Z_StartResizeBitmap(b.get(), 5, 5, 24, nullptr, 0, 0, nullptr, nullptr, nullptr),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_StartResizeBitmap(b.get(), 0, 0, 24, nullptr, 0, 0, nullptr, nullptr, &ctx),
              Z_ERR_INVALID_PARAMETER);
    b.bm.StructSize = 3;
    EXPECT_EQ(Z_StartResizeBitmap(b.get(), 5, 5, 24, nullptr, 0, 0, nullptr, nullptr, &ctx),
              Z_ERR_BAD_STRUCT_SIZE);
    b.bm.StructSize = Z_BITMAPHANDLE_SIZE;
    EXPECT_EQ(ctx, nullptr);
    // A context whose size field is not 2536 is refused by both calls.
    uint32_t fake[64] = {2535};
    uint8_t buf[16];
    EXPECT_EQ(Z_GetResizedRowCol(reinterpret_cast<ResizeBitmapContext *>(fake), buf, 0, 0, 3),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_StopResizeBitmap(reinterpret_cast<ResizeBitmapContext *>(fake)),
              Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_StopResizeBitmap(nullptr), Z_ERR_INVALID_PARAMETER);
    // One new value 0 keeps the aspect ratio; requests outside the picture are refused.
    Stream s(b.get(), 0, 5, 24, 0);
    ASSERT_EQ(s.status, Z_SUCCESS);
    std::vector<uint8_t> row(64);
    EXPECT_EQ(Z_GetResizedRowCol(s.ctx, row.data(), 4, 9, 3), Z_SUCCESS);
    EXPECT_EQ(Z_GetResizedRowCol(s.ctx, row.data(), 5, 0, 3), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetResizedRowCol(s.ctx, row.data(), 0, 10, 3), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetResizedRowCol(s.ctx, row.data(), 0, 0, 33), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GetResizedRowCol(s.ctx, nullptr, 0, 0, 3), Z_ERR_INVALID_PARAMETER);
}

// A 16-bit gray picture holding 12-bit samples, with a lookup table it does not use: rows come
// out through its 12-bit window, so the top sample is white.
TEST(ResizeStream, GrayWindowOfAPictureWithALut) {
    Grid g{4, 1, {0, 1024, 2048, 4095}};
    Bitmap b(g, 16, Z_ORDER_GRAY);
    b.bm.DataLowBit = 0;
    b.bm.DataHighBit = 11;
    b.bm.LowBit = 0;
    b.bm.HighBit = 11;
    std::vector<PaletteEntry> lut(4096);
    for (int i = 0; i < 4096; ++i) lut[i] = {uint8_t(i >> 4), uint8_t(i >> 4), uint8_t(i >> 4), 0};
    b.bm.Lut = lut.data();
    b.bm.LutLength = 4096;
    Stream s(b.get(), 4, 1, 8, Z_RESIZE_ORDER_GRAY);
    ASSERT_EQ(s.status, Z_SUCCESS);
    EXPECT_EQ(stream_grid(s, 4, 1, 8).px, (std::vector<uint64_t>{0, 64, 128, 255}));
    b.bm.Lut = nullptr;
    b.bm.LutLength = 0;
}

}  // namespace
