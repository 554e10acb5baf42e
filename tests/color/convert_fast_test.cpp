// Fast paths against the general path on seeded random rows, lossless round trips, and the vector
// nearest-colour scan against the sequential one.
#include <gtest/gtest.h>

#include <random>

#include "color/convert.h"
#include "color/nearest.h"
#include "convert_test_support.h"
#include "palette_test_support.h"

namespace {

// One conversion the fast-path test runs. The path string is compared by content with what
// fast_path_name returns, so it must match that name exactly. A depth of 0 stands for one byte per
// pixel, as stored_bits in the support header has it.
struct FastCase {
    const char *path;
    int32_t src_bits, dst_bits, src_order, dst_order;
    uint32_t flags;
};

// A path is listed again for other channel orders, depths or flags because the test demands that
// its path be reached for each row of the table separately. A new kernel or order variant needs
// its own row here to be covered.
const FastCase kFastCases[] = {
    {"same layout", 24, 24, 1, 1, 0},
    {"same layout", 32, 32, 0, 0, 0},
    {"same layout", 16, 16, 1, 1, 0},
    {"same layout", 0, 0, 0, 0, 0},
    {"same layout", 24, 24, 5, 5, 0},
    {"same layout", 64, 64, 1, 1, 0},
    {"swap_rb_24", 24, 24, 0, 1, 0},
    {"swap_rb_24", 24, 24, 1, 0, 0},
    {"swap_rb_32", 32, 32, 1, 0, 0},
    {"bgr24_to_bgra32", 24, 32, 1, 1, 0},
    {"bgr24_to_bgra32", 24, 32, 0, 1, Z_CONVERT_ALPHA_FILL},
    {"bgr24_to_bgra32", 24, 32, 1, 0, Z_CONVERT_ALPHA_OPAQUE},
    {"bgra32_to_bgr24", 32, 24, 1, 1, 0},
    {"bgra32_to_bgr24", 32, 24, 0, 1, 0},
    {"bgr24_to_gray8", 24, 0, 1, 0, 0},
    {"bgr24_to_gray8", 24, 0, 0, 0, 0},
    {"bgra32_to_gray8", 32, 0, 1, 0, 0},
    {"bgra32_to_gray8", 32, 0, 0, 2, 0},
    {"index_to_bgr24", 8, 24, 0, 1, 0},
    {"index_to_bgr24", 4, 24, 0, 0, 0},
    {"index_to_bgr24", 1, 24, 0, 1, 0},
    {"index_to_bgr24", 2, 24, 0, 1, 0},
    {"index_to_bgra32", 8, 32, 0, 1, Z_CONVERT_ALPHA_FILL},
    {"index_to_bgra32", 4, 32, 0, 0, 0},
    {"index_to_bgra32", 1, 32, 0, 1, 0},
    {"index_to_bgra32", 2, 32, 0, 0, Z_CONVERT_ALPHA_FILL},
    {"bgr24_to_bgr48", 24, 48, 1, 1, 0},
    {"bgr24_to_bgr48", 24, 48, 0, 1, 0},
    {"bgr24_to_bgr48", 24, 48, 5, 5, 0},
    {"bgr48_to_bgr24", 48, 24, 1, 1, 0},
    {"bgr48_to_bgr24", 48, 24, 1, 0, 0},
    {"x555_to_bgr24", 16, 24, 1, 1, 0},
    {"x555_to_bgr24", 16, 24, 0, 1, 0},
    {"bgr24_to_x555", 24, 16, 1, 1, 0},
    {"bgr24_to_x555", 24, 16, 1, 0, 0},
    {"bgr24_to_x555", 24, 16, 0, 1, 0},
    {"bgr24_to_x555", 24, 16, 0, 0, 0},
    {"x555_to_bgr24", 16, 24, 0, 0, 0},
    {"x555_to_bgr24", 16, 24, 1, 0, 0},
};

// Widths around every kernel's block and tail limits, and long rows.
const int32_t kWidths[] = {1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 15, 16,  17,  20,  31,   32,
                           33, 34, 35, 40, 47, 63, 64, 65, 66, 67, 97, 255, 256, 257, 1000, 4001};

// Converts two copies of one random row, first with fast paths allowed and then with them off, and
// requires equal bytes. The general path is thus the reference, and no expected pixels are written
// down here.
TEST(ConvertFastPaths, MatchGeneralPathOnRandomRows) {
    uint32_t seed = 1;
    for (const FastCase &c : kFastCases) {
        // Collected over all widths, since a path may decline some of them: 8 to 24 bits is
        // expected to have no fast path at width 255 in the next test, yet has to reach
        // index_to_bgr24 at some width here.
        bool took_fast_path = false;
        for (const int32_t width : kWidths) {
            // The seed runs on across repetitions, widths and cases, so no two rows share one.
            // With 32 widths and 3 repetitions a case uses 96 seeds: the first takes 1 to 96, the
            // second starts at 97. Inserting a case or width shifts the seeds after it.
            for (int rep = 0; rep < 3; ++rep, ++seed) {
                std::mt19937 rng(seed);
                std::vector<uint8_t> fast = convert_test::make_row(width, c.src_bits, c.dst_bits);
                // Overwrites the guard bytes as well. Both copies start with the same ones, so a
                // kernel that writes past the row where the general path does not shows up in the
                // comparison of the whole vectors.
                for (auto &b : fast) b = uint8_t(rng());
                std::vector<uint8_t> general = fast;
                z::color::ConvertArgs args{fast.data(), width,       c.src_bits, c.dst_bits,
                                           c.src_order, c.dst_order, nullptr,    nullptr,
                                           c.flags,     -1,          -1};
                z::color::ConvertPlan plan;
                ASSERT_EQ(z::color::plan_conversion(args, &plan), Z_SUCCESS);
                const char *name = z::color::fast_path_name(plan);
                // The name is null when the general path is planned, and std::string must not be
                // built from null, so the null test has to come first.
                if (name && std::string(name) == c.path) took_fast_path = true;
                ASSERT_EQ(z::color::convert_buffer(args, true), Z_SUCCESS);
                // Conversion works in place, so the second run needs the untouched copy; the other
                // arguments stay the same.
                args.buffer = general.data();
                ASSERT_EQ(z::color::convert_buffer(args, false), Z_SUCCESS);
                ASSERT_EQ(fast, general)
                    << c.path << " " << c.src_bits << "/" << c.src_order << " -> " << c.dst_bits
                    << "/" << c.dst_order << " width " << width << " seed " << seed;
            }
        }
        // Without this check a path that is never selected would pass unnoticed, as the loop would
        // only compare the general path with itself.
        EXPECT_TRUE(took_fast_path)
            << c.path << " never chosen for " << c.src_bits << " -> " << c.dst_bits;
    }
}

// Only plans the conversions and checks that no fast path is named; no pixel is converted, so the
// row contents do not matter.
TEST(ConvertFastPaths, NotChosenWhereTheyWouldDiffer) {
    // Width is part of the case because the choice can depend on it, as with 8 to 24 bits at 255
    // pixels.
    struct NoFast {
        int32_t src_bits, dst_bits, src_order, dst_order, width;
    };
    for (const NoFast n :
         {NoFast{24, 24, 1, 5, 100}, NoFast{24, 24, 5, 1, 100}, NoFast{48, 24, 5, 1, 100},
          NoFast{8, 24, 0, 1, 255}, NoFast{3, 24, 0, 1, 100}, NoFast{16, 24, 2, 1, 100}}) {
        std::vector<uint8_t> row = convert_test::make_row(n.width, n.src_bits, n.dst_bits);
        const z::color::ConvertArgs args{row.data(),  n.width,     n.src_bits, n.dst_bits,
                                         n.src_order, n.dst_order, nullptr,    nullptr,
                                         0,           -1,          -1};
        z::color::ConvertPlan plan;
        ASSERT_EQ(z::color::plan_conversion(args, &plan), Z_SUCCESS);
        EXPECT_EQ(z::color::fast_path_name(plan), nullptr)
            << n.src_bits << "/" << n.src_order << " -> " << n.dst_bits << "/" << n.dst_order;
    }
}

// A source layout and the layout it passes through on the way back to itself.
struct RoundTrip {
    const char *name;
    int32_t bits, order, via_bits, via_order;
    uint32_t flags;
    uint8_t keep_mask;  // bits of each source byte that survive (555 leaves bit 15 aside)
};

// Converts each row to the other layout and back in the same buffer, then compares the source
// bytes with a snapshot taken before the first call.
TEST(ConvertRoundTrips, LosslessPairsGiveIdentity) {
    const RoundTrip trips[] = {
        {"24 -> 32 -> 24", 24, 1, 32, 1, 0, 0xFF},
        {"24 -> 32 RGB -> 24", 24, 1, 32, 0, 0, 0xFF},
        {"24 -> 48 -> 24", 24, 1, 48, 0, 0, 0xFF},
        {"24 RGB -> BGR -> RGB", 24, 0, 24, 1, 0, 0xFF},
        {"32 -> 64 -> 32", 32, 0, 64, 1, 0, 0xFF},
        {"8 -> 24 -> 8", 8, 0, 24, 1, 0, 0xFF},
        {"gray -> 16 gray -> gray", 0, 0, 16, 2, 0, 0xFF},
        {"gray -> 48 -> gray", 0, 0, 48, 1, 0, 0xFF},
        {"12 gray -> 16 gray -> 12 gray", 12, 2, 16, 2, 0, 0xFF},
        {"555 -> 24 -> 555", 16, 1, 24, 0, 0, 0xFF},
        {"4 -> 8 -> 4", 4, 0, 8, 0, 0, 0xFF},
        {"3 -> 8 -> 3", 3, 0, 8, 0, 0, 0xFF},
    };
    for (const RoundTrip &t : trips) {
        for (const int32_t width : {1, 7, 33, 600}) {
            std::mt19937 rng(width * 31 + t.bits);
            // Sized for the larger of the two layouts, because the intermediate pixels overwrite
            // the source in place.
            std::vector<uint8_t> row = convert_test::make_row(width, t.bits, t.via_bits);
            // Rounded up to whole bytes: 7 pixels of 3 bits are 21 bits, so 3 bytes.
            const size_t src_bytes = (size_t(width) * convert_test::stored_bits(t.bits) + 7) / 8;
            for (size_t i = 0; i < src_bytes; ++i) row[i] = uint8_t(rng());
            if (t.bits == 16) {
                for (size_t i = 1; i < src_bytes; i += 2) row[i] &= 0x7F;  // bit 15 is not carried
            }
            // The fixed 8-bit palette reaches every index of the fixed 3- and 4-bit ones only when
            // the same palette is used both ways: use the source depth's palette padded to 256.
            std::vector<PaletteEntry> pal(256, color_test::rgb(1, 2, 3));
            // Depths 0 and above 8 carry no palette, so both palette arguments stay null for them.
            const PaletteEntry *fixed =
                t.bits >= 1 && t.bits <= 8 ? Z_IntGetFixedPalette(t.bits) : nullptr;
            if (fixed) std::copy(fixed, fixed + (1 << t.bits), pal.begin());
            const PaletteEntry *src_pal = fixed ? pal.data() : nullptr;
            const std::vector<uint8_t> before = row;
            ASSERT_EQ(
                Z_ConvertBufferExt(row.data(), width, t.bits, t.via_bits, t.order, t.via_order,
                                   fixed, t.via_bits <= 8 ? src_pal : nullptr, t.flags, -1, -1),
                Z_SUCCESS);
            // Layouts and palettes swap sides here. The padded palette that served as destination
            // in the first call must now be the source, or the indices would be looked up in
            // different colours.
            ASSERT_EQ(
                Z_ConvertBufferExt(row.data(), width, t.via_bits, t.bits, t.via_order, t.order,
                                   t.via_bits <= 8 ? src_pal : nullptr, fixed, t.flags, -1, -1),
                Z_SUCCESS);
            // Bytes past the source length are left out, since a wider intermediate layout has
            // overwritten them.
            std::vector<uint8_t> head(row.begin(), row.begin() + src_bytes);
            std::vector<uint8_t> want(before.begin(), before.begin() + src_bytes);
            // Pad bits after the last pixel hold whatever the wider layout left there.
            const uint32_t used = uint32_t(size_t(width) * convert_test::stored_bits(t.bits) % 8);
            if (used) {
                // 12-bit pairs keep an odd last pixel's top bits in the low nibble.
                const uint8_t keep = t.bits == 12 ? 0x0F : uint8_t(0xFF00 >> used);
                head.back() &= keep;
                want.back() &= keep;
            }
            EXPECT_EQ(head, want) << t.name << " width " << width;
        }
    }
}

TEST(NearestVector, MatchesSequentialScan) {
    if (!z::color::simd::have_avx2_nearest()) GTEST_SKIP() << "no AVX2";
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const bool coarse = seed % 2 == 0;  // coarse levels: many ties and exact matches
        // Gives 1 to 300 entries: never an empty palette, and sometimes more than 256.
        const uint32_t count = 1 + rng() % 300;
        std::vector<PaletteEntry> p(count);
        // Coarse levels are 0, 63, 126, 189 and 252, which allow only 125 colours, so larger
        // palettes must hold duplicates.
        auto level = [&] { return coarse ? uint8_t((rng() % 5) * 63) : uint8_t(rng()); };
        for (auto &e : p) e = color_test::rgb(level(), level(), level(), uint8_t(rng()));
        for (int q = 0; q < 50; ++q) {
            // In coarse runs green moves 0, 1 or 2 off a level, giving near misses beside exact
            // matches. The highest value is 254, so it still fits a byte.
            const uint32_t r = level(), g = level() + (coarse ? q % 3 : 0), b = level();
            // The exported function and the internal one must agree for every query, black and
            // white included.
            ASSERT_EQ(z::color::find_palette_index(p.data(), count, r, g, b),
                      Z_FindPaletteIndex(p.data(), count, r, g, b));
            // Shortcuts aside, the vector answer is the sequential one.
            if ((r | g | b) == 0 || (r == 255 && g == 255 && b == 255)) continue;
            // Compares indices, not distances, so among equally near entries both scans must
            // settle on the same one.
            ASSERT_EQ(z::color::find_palette_index(p.data(), count, r, g, b),
                      z::color::scan_palette(p.data(), count, r, g, b))
                << "seed " << seed << " query " << q << " count " << count;
        }
    }
}

}  // namespace
