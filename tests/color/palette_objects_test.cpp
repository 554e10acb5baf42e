// Platform palette objects.
#include <gtest/gtest.h>

#include <memory>

#include "palette_test_support.h"

using color_test::rgb;

namespace {

// Exercises palette objects through create, read, write, duplicate and size calls. Objects made
// here are held in a unique_ptr whose deleter is Z_OsDeleteObject, so they are released even when
// an ASSERT leaves the test early. Reads and writes return the number of entries moved: ranges are
// clipped at the palette's end, and null arguments or objects of another type give 0.
struct Deleter {
    void operator()(Z_OsObject *o) const { Z_OsDeleteObject(o); }
};
using Palette = std::unique_ptr<Z_OsObject, Deleter>;

TEST(PaletteObject, CreateReadWrite) {
    std::vector<PaletteEntry> entries(256);
    for (uint32_t i = 0; i < 256; ++i) entries[i] = rgb(i, 255 - i, i / 2, i & 7);
    Palette p(Z_CreatePalette(entries.data(), 256));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Type, Z_OSOBJ_PALETTE);
    EXPECT_EQ(Z_GetPaletteSize(p.get()), 256u);

    // More than 256 slots, because the request for 1000 entries below still writes 256.
    std::vector<PaletteEntry> out(300, rgb(9, 9, 9, 9));
    EXPECT_EQ(Z_GetPaletteEntries(p.get(), 0, 256, out.data()), 256u);
    EXPECT_EQ(std::memcmp(out.data(), entries.data(), 1024), 0);

    struct Range {
        uint32_t start, count, expected;
    };
    // Start 250 with count 10 leaves 6 entries. Start 0xFFFFFFFF plus 2 wraps to 1 in 32 bits, so
    // a plain end check would let it through.
    for (const Range r : {Range{250, 10, 6}, Range{256, 1, 0}, Range{0, 1000, 256}, Range{5, 0, 0},
                          Range{0xFFFFFFFF, 2, 0}}) {
        EXPECT_EQ(Z_GetPaletteEntries(p.get(), r.start, r.count, out.data()), r.expected)
            << r.start;
    }

    const PaletteEntry patch[2] = {rgb(1, 2, 3, 4), rgb(5, 6, 7, 8)};
    EXPECT_EQ(Z_SetPaletteEntries(p.get(), 255, 2, patch), 1u) << "clipped at the end";
    EXPECT_EQ(Z_SetPaletteEntries(p.get(), 10, 2, patch), 2u);
    EXPECT_EQ(Z_GetPaletteEntries(p.get(), 10, 1, out.data()), 1u);
    EXPECT_EQ(std::memcmp(&out[0], &patch[0], 4), 0);
    EXPECT_EQ(Z_GetPaletteEntries(p.get(), 255, 1, out.data()), 1u);
    EXPECT_EQ(std::memcmp(&out[0], &patch[0], 4), 0);
    EXPECT_EQ(Z_SetPaletteEntries(p.get(), 0, 1, nullptr), 0u);
    EXPECT_EQ(Z_GetPaletteEntries(p.get(), 0, 1, nullptr), 0u);
    EXPECT_EQ(Z_SetPaletteEntries(nullptr, 0, 1, patch), 0u);
    EXPECT_EQ(Z_GetPaletteEntries(nullptr, 0, 1, out.data()), 0u);
    EXPECT_EQ(Z_GetPaletteSize(nullptr), 0u);
}

TEST(PaletteObject, CreateRefusesBadArguments) {
    const PaletteEntry e[1] = {rgb(1, 2, 3)};
    EXPECT_EQ(Z_CreatePalette(nullptr, 1), nullptr);
    // The array holds one entry, so the count has to be refused before anything is copied.
    EXPECT_EQ(Z_CreatePalette(e, 257), nullptr);
    EXPECT_EQ(Z_CreatePalette(e, 0), nullptr);
}

TEST(PaletteObject, DupCopiesEntriesIntoANewObject) {
    const auto ramp = color_test::gray_ramp(16);
    Palette p(Z_CreatePalette(ramp.data(), 16));
    Palette q(Z_DupPalette(p.get()));
    ASSERT_NE(q, nullptr);
    // Both owners delete their object, so a shared one would be deleted twice.
    EXPECT_NE(p.get(), q.get());
    std::vector<PaletteEntry> out(16);
    ASSERT_EQ(Z_GetPaletteEntries(q.get(), 0, 16, out.data()), 16u);
    EXPECT_EQ(std::memcmp(out.data(), ramp.data(), 64), 0);
    EXPECT_EQ(Z_DupPalette(nullptr), nullptr);
}

TEST(PaletteObject, NoSystemPaletteOnThisScreen) {
    EXPECT_EQ(Z_CreateSystemPalette(), nullptr);
}

TEST(PaletteObject, OtherObjectsAreNotPalettes) {
    // Lives on the stack with a deleter that does nothing, so it must not be put in a Palette.
    Z_OsObject region{[](Z_OsObject *) {}, Z_OSOBJ_REGION};
    PaletteEntry out[1];
    EXPECT_EQ(Z_GetPaletteSize(&region), 0u);
    EXPECT_EQ(Z_GetPaletteEntries(&region, 0, 1, out), 0u);
}

}  // namespace
