// Compressed 1-bit storage: the bitmap heap and its allocator, the descriptor, whole-row stores,
// splices, segment writes, caller run lists, wide rows, the heap exports and release -- and a
// differential test that drives a compressed and a conventional bitmap through the same seeded
// writes and compares every row after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "orvakit.h"
#include "rows/row_access.h"
#include "store/rle_heap.h"
#include "store/rle_store.h"

namespace {

using z::store::heap_allocate;
using z::store::heap_check;
using z::store::heap_create;
using z::store::heap_free;
using z::store::heap_grow;
using z::store::heap_last_free_payload;
using z::store::heap_payload;
using z::store::heap_payload_size;
using z::store::heap_reallocate;
using z::store::heap_release;
using z::store::heap_size;
using z::store::heap_trim;

// ---- The bitmap heap ----------------------------------------------------------------------------

// Owns a heap for one test.
struct Heap {
    // A test must use its Heap as a single local, because a copy would share base and release it a
    // second time. The tests keep reading through base after the heap has grown, so growth must
    // leave this address valid.
    explicit Heap(uint32_t size) : base(heap_create(size)) {}
    ~Heap() { heap_release(base); }
    // Counts the live blocks and also validates the heap: a heap_check that fails marks the
    // running test as failed, while the count gathered so far is still returned. Some callers rely
    // on that check alone and drop the result.
    uint32_t in_use() const {
        uint32_t n = 0;
        EXPECT_TRUE(heap_check(base, &n));
        return n;
    }
    uint8_t *base;
};

// The picture size is given in bits. The small heap is chosen as long as the picture's bytes plus
// 12 still fit in 262144, so (262144 - 12) * 8 bits gives exactly 262144 and stays small, while 8
// more bits make 262145 and move to the larger start.
TEST(BitmapHeap, InitialSizeFollowsThePicture) {
    struct Case {
        uint64_t picture;
        uint32_t size;
    };
    const Case cases[] = {
        {1600, 262144},                    // 100 x 100 at 1 bit
        {(262144 - 12) * 8, 262144},       // wanted exactly 256 KiB
        {(262144 - 12) * 8 + 8, 4194304},  // one byte more: a large picture starts at 4 MiB
        {uint64_t{1} << 32, 4194304},
    };
    for (const Case &c : cases)
        EXPECT_EQ(z::store::heap_initial_size(c.picture), c.size) << c.picture;
}

TEST(BitmapHeap, FreshHeapIsOneFreeBlock) {
    Heap h(262144);
    ASSERT_NE(h.base, nullptr);
    EXPECT_EQ(heap_size(h.base), 262144u);
    EXPECT_EQ(h.in_use(), 0u);
    // The 36 bytes are 12 for the heap's own header and 24 for the header of the single free
    // block; the rest is payload.
    EXPECT_EQ(heap_last_free_payload(h.base), 262144u - 36);
}

TEST(BitmapHeap, FirstFitSplitsAndFreedNeighboursMerge) {
    Heap h(262144);
    // Offsets name a block by where its 24-byte header starts, not by its payload. The first block
    // therefore sits at 12, right behind the heap header, and the next at 12 + 24 + 100 = 136.
    // Sizes are rounded up to a multiple of 4, which is why the asked 99 takes 100.
    const uint32_t a = heap_allocate(h.base, 99);  // rounded to 100
    const uint32_t b = heap_allocate(h.base, 8);
    const uint32_t c = heap_allocate(h.base, 4);
    EXPECT_EQ(a, 12u);
    EXPECT_EQ(heap_payload_size(h.base, a), 100u);
    EXPECT_EQ(b, 12u + 24 + 100);
    EXPECT_EQ(c, b + 24 + 8);
    EXPECT_EQ(h.in_use(), 3u);

    heap_free(h.base, b);
    // A request for 6 rounds to 8 and fills the hole exactly. The large free tail would fit as
    // well, so getting b back shows that the search takes the lowest fitting block.
    EXPECT_EQ(heap_allocate(h.base, 6), b) << "the freed hole is the first fit";
    heap_free(h.base, b);
    // The order matters: b is already free when a is released, so this covers merging with the
    // block behind. The header of b becomes payload, giving 132 bytes, and the allocation of 132
    // below can only return a if the merge happened.
    heap_free(h.base, a);  // a and b merge into one block of 100 + 24 + 8
    EXPECT_EQ(h.in_use(), 1u);
    EXPECT_EQ(heap_allocate(h.base, 132), a);
    EXPECT_EQ(heap_payload_size(h.base, a), 132u) << "no split: the rest could not hold a block";

    heap_free(h.base, a);
    // Block c lies between the free a and the free tail, so this release has to join both sides at
    // once. The tail's payload returns to its initial value only if every header in between was
    // reclaimed.
    heap_free(h.base, c);  // everything merges back into one free block
    EXPECT_EQ(h.in_use(), 0u);
    EXPECT_EQ(heap_last_free_payload(h.base), 262144u - 36);
}

TEST(BitmapHeap, ReallocateInPlaceIntoTheNextBlockOrByMoving) {
    Heap h(262144);
    const uint32_t a = heap_allocate(h.base, 40);
    std::memset(heap_payload(h.base, a), 0xA5, 40);
    // Cutting 40 down to 16 frees 24 bytes, just a header with no payload, so the block keeps its
    // 40. Cutting to 12 frees 28, a header plus one 4-byte word, which is enough to split off a
    // free block.
    EXPECT_EQ(heap_reallocate(h.base, a, 16), a);
    EXPECT_EQ(heap_payload_size(h.base, a), 40u) << "16 + a header does not leave a block";
    EXPECT_EQ(heap_reallocate(h.base, a, 12), a) << "shrinking stays";
    EXPECT_EQ(heap_payload_size(h.base, a), 12u);
    // The 28 bytes split off above border the free tail, so a can extend over them without
    // changing its offset.
    EXPECT_EQ(heap_reallocate(h.base, a, 200), a) << "grows into the free block behind it";
    const uint32_t b = heap_allocate(h.base, 8);  // now a is boxed in
    // With b directly behind it, a cannot grow to 400 where it is. The old place holds only 200,
    // so the new block has to land beyond b, and the old one must be freed for the count of two
    // below to hold.
    const uint32_t moved = heap_reallocate(h.base, a, 400);
    EXPECT_NE(moved, a);
    EXPECT_GT(moved, b);
    const uint8_t *p = heap_payload(h.base, moved);
    // Only 12 bytes are compared because the earlier shrink to 12 gave up the remaining bytes of
    // the pattern; the later growth to 200 does not promise to bring them back.
    EXPECT_TRUE(std::all_of(p, p + 12, [](uint8_t v) { return v == 0xA5; }));
    EXPECT_EQ(h.in_use(), 2u);
}

TEST(BitmapHeap, GrowsInQuarterMebibyteStepsAndNeverShrinks) {
    struct Case {
        const char *name;
        uint32_t fill;  // payload allocated first (0: none)
        uint32_t grow;
        uint32_t size;  // HeapSize afterwards
    };
    // The sizes follow from 36 bytes of headers plus the request, rounded up to 262144. For 300000
    // that is 300036, hence 524288. A fill of 262144 - 36 uses the whole first step, so even one
    // more byte costs a second one.
    const Case cases[] = {
        {"room already there", 0, 1, 262144},
        {"fresh heap, 300 000 bytes", 0, 300000, 524288},
        {"last block in use", 262144 - 36, 1, 524288},
        // 524 288 with 400 000 free at the end: the plain formula would ask for 262 144.
        {"a large free tail is no reason to shrink", 0, 1, 524288},
    };
    for (const Case &c : cases) {
        // The starting size is picked by comparing the case name, so renaming the last case means
        // changing the string here too; otherwise it would start from the small heap and expect
        // the wrong size.
        Heap h(c.name == std::string("a large free tail is no reason to shrink") ? 524288 : 262144);
        if (c.fill != 0) ASSERT_NE(heap_allocate(h.base, c.fill), 0u) << c.name;
        EXPECT_TRUE(heap_grow(h.base, c.grow)) << c.name;
        EXPECT_EQ(heap_size(h.base), c.size) << c.name;
        EXPECT_GE(heap_last_free_payload(h.base), c.grow) << c.name;
        // Called for the consistency check inside it; the count is of no interest here.
        h.in_use();
    }
}

TEST(BitmapHeap, AllocationGrowsTheHeapWhenNothingFits) {
    Heap h(262144);
    const uint32_t a = heap_allocate(h.base, 200000);
    // The first block ends at 12 + 24 + 200000 = 200036, leaving about 62000 bytes, too few for
    // the second. The second would end at 400060, so the heap goes to 524288.
    const uint32_t b = heap_allocate(h.base, 200000);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(heap_size(h.base), 524288u);
    // The offset shows that growth extends the existing free tail and that the new block starts at
    // the front of it, leaving no gap behind a.
    EXPECT_EQ(b, a + 24 + 200000);
    // The request added to the current size does not fit in 32 bits. A refused growth has to leave
    // the heap as it was, which the unchanged size below confirms.
    EXPECT_FALSE(heap_grow(h.base, 0xFFFFFFF0u)) << "past 4 GiB";
    EXPECT_EQ(heap_size(h.base), 524288u);
}

TEST(BitmapHeap, TrimKeepsA128ByteTail) {
    Heap h(262144);
    const uint32_t a = heap_allocate(h.base, 1000);
    EXPECT_TRUE(heap_trim(h.base));
    // The free payload behind a is 262144 - 36 - 1024 = 261084. Taking it away leaves 1060, and
    // 152 for a header and the 128-byte tail gives 1212. The blocks themselves end at 12 + 1024 +
    // 152 = 1188; the other 24 bytes are the spare header length that a trimmed heap keeps at its
    // end.
    EXPECT_EQ(heap_size(h.base), 262144u - (262144 - 36 - 1024) + 152);
    EXPECT_EQ(heap_last_free_payload(h.base), 128u);
    EXPECT_FALSE(heap_trim(h.base)) << "nothing left to trim";
    EXPECT_EQ(h.in_use(), 1u);
    // Grown and trimmed again, the heap has the same size: repeated trims do not pile up slack.
    const uint32_t trimmed = heap_size(h.base);
    // The 128-byte tail cannot hold 5000, so this allocation forces a growth. Freeing the block
    // merges it back into the tail and the second trim must arrive at the same 1212 bytes; a spare
    // header added on each trim would show up here.
    const uint32_t b = heap_allocate(h.base, 5000);
    heap_free(h.base, b);
    EXPECT_TRUE(heap_trim(h.base));
    EXPECT_EQ(heap_size(h.base), trimmed);
    heap_free(h.base, a);
    EXPECT_EQ(h.in_use(), 0u);
}

// A trimmed heap ends a block header behind its last block. Growth must still make room for the
// whole request, in particular when the rounded size lands right on a 256 KiB boundary.
TEST(BitmapHeap, GrowthAfterATrimMakesRoomForTheWholeRequest) {
    struct Case {
        const char *name;
        uint32_t first;  // allocated after the trim (grows the heap), 0: none
        uint32_t more;   // then a block of the free tail's payload + more must fit as well
    };
    // A fresh heap trims to 12 + 24 + 128 + 24 = 188 bytes with a tail of 128. In the first case
    // the request becomes 128 + (262144 - 12 - 24 - 128) = 262108, which together with the 36
    // header bytes fills 262144 to the last byte, so no room is left for the 24 spare bytes the
    // trimmed heap carried.
    const Case cases[] = {
        {"up to the boundary", 0, 262144 - 12 - 24 - 128},
        {"a word more than the free tail", 1000, 4},
        {"the free tail plus a header", 1000, 24},
        {"the next step", 1000, 262144},
    };
    for (const Case &c : cases) {
        Heap h(262144);
        ASSERT_TRUE(heap_trim(h.base)) << c.name;
        if (c.first != 0) ASSERT_NE(heap_allocate(h.base, c.first), 0u) << c.name;
        // Measured after the optional first allocation, since that one grows the heap and changes
        // the tail. Each request is then larger than the tail by a known amount and cannot be met
        // without growing.
        const uint32_t tail = heap_last_free_payload(h.base);
        EXPECT_NE(heap_allocate(h.base, tail + c.more), 0u) << c.name << ", free tail " << tail;
        EXPECT_EQ(h.in_use(), c.first != 0 ? 2u : 1u) << c.name;
    }
    // The export's promise: after growing, a run list of that many bytes fits at the end.
    Heap h(262144);
    ASSERT_TRUE(heap_trim(h.base));
    // This is the largest payload a 256 KiB heap can hold, asked of a heap that was just trimmed
    // to 188 bytes.
    ASSERT_TRUE(heap_grow(h.base, 262144 - 12 - 24));
    EXPECT_GE(heap_last_free_payload(h.base), 262144u - 12 - 24);
}

// Random allocate / free / reallocate against a model of what each live block holds.
TEST(BitmapHeap, RandomOperationsKeepListsAndContents) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Heap h(262144);
        // The offset works as a key because a live block keeps it until it is freed or
        // reallocated. Offset 0 is free to mean failure, since the first block cannot start before
        // 12.
        std::map<uint32_t, std::vector<uint8_t>> live;  // offset -> contents
        for (int step = 0; step < 400; ++step) {
            const uint32_t op = rng() % 3;
            // One draw in four may reach almost 120000 bytes so that the heap has to grow and
            // large holes appear; the others stay below 600 and cause frequent splitting and
            // merging. A size of 0 is drawn too and must still give a live block with an offset of
            // its own.
            const uint32_t n = (rng() % 4 == 0) ? rng() % 120000 : rng() % 600;
            // Freeing and reallocating need a victim, so with no live block the step allocates
            // whatever op says.
            if (op == 0 || live.empty()) {
                const uint32_t b = heap_allocate(h.base, n);
                ASSERT_NE(b, 0u) << "step " << step;
                std::vector<uint8_t> v(n);
                for (auto &x : v) x = static_cast<uint8_t>(rng());
                if (n != 0) std::memcpy(heap_payload(h.base, b), v.data(), n);
                live[b] = std::move(v);
            } else {
                auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
                if (op == 1) {
                    heap_free(h.base, it->first);
                    live.erase(it);
                } else {
                    // The contents are copied out first because erasing the entry destroys them.
                    // The entry is erased before the new one is stored since an in-place
                    // reallocation returns the same offset, and erasing afterwards would drop the
                    // fresh entry.
                    std::vector<uint8_t> v = it->second;
                    const uint32_t b = heap_reallocate(h.base, it->first, n);
                    ASSERT_NE(b, 0u) << "step " << step;
                    live.erase(it);
                    // Reallocation keeps the common prefix of the old and the new size. After a
                    // growth the model stays at the old length, so the added bytes, whose contents
                    // are not defined, are left out of the comparison.
                    v.resize(std::min<size_t>(v.size(), n));
                    live[b] = std::move(v);
                }
            }
            uint32_t in_use = 0;
            ASSERT_TRUE(heap_check(h.base, &in_use)) << "step " << step;
            ASSERT_EQ(in_use, live.size()) << "step " << step;
            for (const auto &[b, v] : live) {
                // The payload can be larger than the model: sizes are rounded up, a remainder too
                // small for a block is left attached, and a grown block is modelled only by its
                // old bytes.
                ASSERT_GE(heap_payload_size(h.base, b), v.size());
                ASSERT_TRUE(v.empty() ||
                            std::memcmp(heap_payload(h.base, b), v.data(), v.size()) == 0)
                    << "step " << step << " block " << b;
            }
            // Nothing in this test trims, so a size that is not a whole number of 256 KiB steps
            // would mean that growth rounded wrongly.
            ASSERT_EQ(heap_size(h.base) % 262144, 0u);
        }
    }
}

// ---- Compressed bitmaps -------------------------------------------------------------------------

// A compressed 1-bit bitmap, freed on destruction.
class Compressed {
public:
    Compressed(int32_t width, int32_t height) {
        EXPECT_EQ(Z_InitBitmap(&bm_, Z_BITMAPHANDLE_SIZE, width, height, 1), Z_SUCCESS);
        // The result is kept rather than asserted because a fatal gtest assertion cannot be used
        // in a constructor. Tests that depend on the allocation assert status() themselves.
        status_ = Z_AllocateBitmap(&bm_, Z_MEM_COMPRESSED);
    }
    ~Compressed() { Z_FreeBitmap(&bm_); }
    BitmapHandle *get() { return &bm_; }
    Z_STATUS status() const { return status_; }
    // Valid only while the bitmap holds compressed storage, so not before a successful allocation
    // nor after Z_FreeBitmap.
    z::store::CompressedStore &store() { return z::store::compressed_store(bm_); }
    uint32_t heap_bytes() { return heap_size(store().heap); }

    // The stored runs of a row, as handed out.
    std::vector<uint16_t> runs(int32_t row) {
        // A run list is a 32-bit count followed by 16-bit run lengths, alternating between
        // 0-pixels and 1-pixels and starting with 0-pixels. The longest normal list has Width + 1
        // runs: a first run of length 0 and then one run for each pixel, as for 1, 0, 1, ...
        std::vector<uint8_t> buf(4 + 2 * (size_t(bm_.Width) + 1));
        EXPECT_EQ(Z_GetBitmapRowCompressed(&bm_, nullptr, buf.data(), row, 1), Z_SUCCESS);
        uint32_t count;
        std::memcpy(&count, buf.data(), 4);
        std::vector<uint16_t> out(count);
        std::memcpy(out.data(), buf.data() + 4, 2 * size_t{count});
        return out;
    }

private:
    BitmapHandle bm_{};
    Z_STATUS status_;
};

std::vector<uint8_t> encoded(const std::vector<uint16_t> &runs) {
    std::vector<uint8_t> out(4 + 2 * runs.size());
    const auto count = static_cast<uint32_t>(runs.size());
    std::memcpy(out.data(), &count, 4);
    // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (!runs.empty()) std::memcpy(out.data() + 4, runs.data(), 2 * runs.size());
    return out;
}

TEST(CompressedStorage, NewBitmapHasAQuarterMebibyteHeapAndReadsZero) {
    Compressed c(100, 100);
    ASSERT_EQ(c.status(), Z_SUCCESS);
    BitmapHandle *bm = c.get();
    EXPECT_EQ(bm->Flags & Z_FLAG_STORAGE_MASK, 0x103u);
    EXPECT_EQ(c.heap_bytes(), 262144u);
    // Regression case: Size was the heap's right after allocation; it is the linear size until
    // the first row write (below).
    EXPECT_EQ(bm->Size, 1600u);
    EXPECT_EQ(c.store().work_buffer_size, 208u);
    EXPECT_EQ(c.store().wide_row_template, nullptr);
    // The filler differs from the expected zeros, so a read that skips bytes, the padding
    // included, is noticed.
    std::vector<uint8_t> row(bm->BytesPerLine, 0xEE);
    for (int32_t r = 0; r < 100; ++r) {
        // 100 pixels need 13 bytes, and lines are padded to 4-byte multiples, hence 16 bytes per
        // row and a linear size of 100 * 16 = 1600.
        ASSERT_EQ(Z_GetBitmapRow(bm, row.data(), r, bm->BytesPerLine), 16);
        ASSERT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t v) { return v == 0; })) << r;
    }
    // A row that was never written is still handed out as a proper list: one run of 100 zeros.
    EXPECT_EQ(c.runs(0), (std::vector<uint16_t>{100}));
    ASSERT_EQ(Z_PutBitmapRow(bm, row.data(), 0, bm->BytesPerLine), 16);
    EXPECT_EQ(bm->Size, 262144u);
}

// Stores and splices with known results, each on a fresh row of width 100.
TEST(CompressedStorage, WholeRowsAndSplicesGiveKnownRuns) {
    struct Write {
        int32_t col;
        std::vector<uint8_t> bytes;
        // Selects the column call even when col is 0, so both entry points can be tested from the
        // same column.
        bool column;
    };
    struct Case {
        const char *name;
        std::vector<Write> writes;
        std::vector<uint16_t> runs;
    };
    const std::vector<uint8_t> zeros(16, 0x00), ones(16, 0xFF);
    // Column writes work on whole bytes and round the column down to a multiple of 8, so 0x10 at
    // column 99 lands in pixels 96..103 and sets just pixel 99. For column 8, 0x3F 0xF0 leaves
    // pixels 8 and 9 clear and sets 10..19, giving 10, 10, 80. Clearing 16..23 afterwards cuts the
    // ones to 10..15: 10, 6, 84.
    const Case cases[] = {
        {"all-0 row", {{0, zeros, false}}, {100}},
        {"all-1 row", {{0, ones, false}}, {0, 100}},
        {"two bytes at column 8", {{8, {0x3F, 0xF0}, true}}, {10, 10, 80}},
        {"a 0-byte at column 16 of 10, 10, 80",
         {{8, {0x3F, 0xF0}, true}, {16, {0x00}, true}},
         {10, 6, 84}},
        {"short whole-row write from column 0", {{0, {0xFF}, false}}, {0, 8, 92}},
        {"column write over the whole row splices", {{3, ones, true}}, {0, 100}},
        {"pixel 99 alone", {{99, {0x10}, true}}, {99, 1}},
        {"pad bytes are ignored", {{96, {0xF0, 0xFF, 0xFF, 0xFF}, true}}, {96, 4}},
    };
    for (const Case &c : cases) {
        Compressed bm(100, 2);
        for (const Write &w : c.writes) {
            const auto n = static_cast<uint32_t>(w.bytes.size());
            const int32_t got = w.column || w.col != 0
                                    ? Z_PutBitmapRowCol(bm.get(), w.bytes.data(), 0, w.col, n)
                                    : Z_PutBitmapRow(bm.get(), w.bytes.data(), 0, n);
            ASSERT_EQ(got, static_cast<int32_t>(n)) << c.name;
        }
        EXPECT_EQ(bm.runs(0), c.runs) << c.name;
        EXPECT_EQ(bm.runs(1), (std::vector<uint16_t>{100})) << c.name << ": next row untouched";
        // A write can make the heap grow, so Size has to be brought up to date by the write
        // itself.
        EXPECT_EQ(bm.get()->Size, bm.heap_bytes()) << c.name;
    }
}

TEST(CompressedStorage, LongRequestsContinueWithTheNextRow) {
    Compressed bm(20, 3);  // 4 bytes per row, pixels 20..31 are padding
    const uint8_t in[12] = {0xFF, 0x00, 0xF0, 0xAA, 0x0F, 0x0F, 0x0F, 0xAA, 0x80, 0, 0, 0};
    // Column 8 is byte 1, so row 0 receives three bytes and the remaining eight fill rows 1 and 2.
    // The padding byte of each row is consumed from the input but not stored: the 0xAA values
    // vanish, as do the low four bits of the third byte, which lie beyond pixel 19.
    ASSERT_EQ(Z_PutBitmapRowCol(bm.get(), in + 1, 0, 8, 11), 11);
    EXPECT_EQ(bm.runs(0), (std::vector<uint16_t>{16, 4}));
    EXPECT_EQ(bm.runs(1), (std::vector<uint16_t>{4, 4, 4, 4, 4}));
    EXPECT_EQ(bm.runs(2), (std::vector<uint16_t>{0, 1, 19}));
    uint8_t out[12];
    ASSERT_EQ(Z_GetBitmapRow(bm.get(), out, 0, 12), 12);
    const uint8_t expect[12] = {0x00, 0x00, 0xF0, 0x00, 0x0F, 0x0F, 0x00, 0x00, 0x80, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expect, 12), 0) << "pads read as 0";
    uint8_t one[3];
    ASSERT_EQ(Z_GetBitmapRowCol(bm.get(), one, 1, 19, 1), 1);
    EXPECT_EQ(one[0], 0x00) << "the byte holding pixels 16..19 (then padding)";
    // Column 15 rounds down to byte 1, so the three bytes are pixels 8..15, then 16..19 with
    // padding, then the pure padding byte.
    ASSERT_EQ(Z_GetBitmapRowCol(bm.get(), one, 1, 15, 3), 3);
    EXPECT_EQ(one[0], 0x0F);
    EXPECT_EQ(one[1], 0x00);
    EXPECT_EQ(one[2], 0x00);
}

TEST(CompressedStorage, SegmentsSpliceOnlyTheirPixels) {
    Compressed bm(64, 1);
    const std::vector<uint8_t> ones(8, 0xFF);
    ASSERT_EQ(Z_PutBitmapRow(bm.get(), ones.data(), 0, 8), 8);
    const uint8_t buffer[4] = {0x00, 0x00, 0x00, 0x00};
    // The pairs are start and end relative to column 16, with the end excluded. 3..13 clears
    // pixels 19 to 28, 20..21 clears pixel 36, and 30..30 is empty and changes nothing. That
    // leaves 19 ones, 10 zeros, 7 ones, 1 zero and 27 ones, 64 in total.
    const uint32_t segments[] = {3, 13, 20, 21, 30, 30};
    ASSERT_EQ(Z_PutBitmapRowSegments(bm.get(), buffer, 0, 16, segments, 6, 0), Z_SUCCESS);
    EXPECT_EQ(bm.runs(0), (std::vector<uint16_t>{0, 19, 10, 7, 1, 27}));
    EXPECT_EQ(bm.get()->Size, bm.heap_bytes());

    uint8_t pixel[8] = {};
    // Pixel 37 lies in the byte for pixels 32..39. Its neighbour 36 is the only cleared one there,
    // and bit 3 missing from 0xFF gives 0xF7.
    ASSERT_EQ(z::rows::read_pixel_bytes(bm.get(), pixel, 0, 37), Z_SUCCESS);
    EXPECT_EQ(pixel[0], 0xF7) << "pixels 32..39, pixel 36 cleared";
}

TEST(CompressedStorage, RowsWiderThanTheLongestRun) {
    Compressed bm(70000, 2);
    ASSERT_EQ(bm.status(), Z_SUCCESS);
    ASSERT_NE(bm.store().wide_row_template, nullptr);
    // A run length is 16 bits wide, so 70000 zeros do not fit in one run. A run of 0 ones
    // separates the two halves and keeps the alternation intact: 65535 + 0 + 4465 = 70000.
    EXPECT_EQ(bm.runs(0), (std::vector<uint16_t>{65535, 0, 4465})) << "a row without data";

    std::vector<uint8_t> zeros(bm.get()->BytesPerLine, 0);
    ASSERT_GT(Z_PutBitmapRow(bm.get(), zeros.data(), 0, bm.get()->BytesPerLine), 0);
    // The encoder splits at the last multiple of 8 that fits, 8191 * 8 = 65528, and leaves 4472.
    // The same pixels can therefore have different lists, and tests that compare rows from
    // different sources must compare pixels.
    EXPECT_EQ(bm.runs(0), (std::vector<uint16_t>{65528, 0, 4472})) << "the encoder cuts at bytes";

    const uint8_t mark = 0x01;  // pixel 65543 set
    ASSERT_EQ(Z_PutBitmapRowCol(bm.get(), &mark, 1, 65536, 1), 1);
    // The splice starts from the list of a row without data, so the cut stays at 65535. Pixels
    // 65535..65542 are the 8 zeros before the mark, and 70000 - 65544 = 4456 follow it.
    EXPECT_EQ(bm.runs(1), (std::vector<uint16_t>{65535, 0, 8, 1, 4456}));
    uint8_t back[2];
    ASSERT_EQ(Z_GetBitmapRowCol(bm.get(), back, 1, 65536, 2), 2);
    EXPECT_EQ(back[0], 0x01);
    EXPECT_EQ(back[1], 0x00);
}

// Run lists stored as a caller gave them may add up to anything; nothing that reads, splices or
// decodes them later may leave its buffers. The destination buffers are sized exactly, so the
// sanitizer catches any overrun.
TEST(CompressedStorage, OddCallerRunListsStayInsideEveryBuffer) {
    struct Case {
        const char *name;
        std::vector<uint16_t> runs;
        uint8_t first_byte;  // pixels 0..7 as read back
    };
    std::vector<uint16_t> many(3000, 1);  // far more runs than pixels
    // Decoding stops at the width and fills what the list does not cover with zeros. {2, 3} gives
    // 00111000, 0x38. A list of ones alternates from a 0-pixel, giving 01010101, 0x55. Four empty
    // runs keep the colour order, so 4, 4 is 0x0F.
    const Case cases[] = {
        {"total beyond the width", {0, 300, 50}, 0xFF},
        {"total short of the width", {2, 3}, 0x38},
        {"no runs at all", {}, 0x00},
        {"more runs than pixels", many, 0x55},
        {"zero-length runs", {0, 0, 0, 0, 4, 4}, 0x0F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Compressed bm(10, 2);
        const std::vector<uint8_t> list = encoded(c.runs);
        ASSERT_EQ(Z_PutBitmapRowCompressed(bm.get(), nullptr, list.data(), 0, 1), Z_SUCCESS);
        EXPECT_EQ(bm.get()->Size, bm.heap_bytes());

        std::vector<uint8_t> row(bm.get()->BytesPerLine);
        ASSERT_EQ(Z_GetBitmapRow(bm.get(), row.data(), 0, 4), 4);
        EXPECT_EQ(row[0], c.first_byte);
        uint8_t pixel[8];
        ASSERT_EQ(z::rows::read_pixel_bytes(bm.get(), pixel, 0, 9), Z_SUCCESS);

        // Room for 10 + 1 runs only, although the stored list may have 3000. The read has to
        // respect the width, not the stored count, or it would write past this buffer.
        std::vector<uint8_t> out(4 + 2 * (10 + 1));
        ASSERT_EQ(Z_GetBitmapRowCompressed(bm.get(), nullptr, out.data(), 0, 1), Z_SUCCESS);
        uint32_t count;
        std::memcpy(&count, out.data(), 4);
        // A list that fits comes back as stored, even if its total is wrong. The 3000-run case has
        // no fixed count to check.
        if (c.runs.size() <= 11) EXPECT_EQ(count, c.runs.size()) << "handed out unchanged";
        // Columns 4..9 are 6 pixels and so need at most 7 runs; this buffer too has no spare room.
        std::vector<uint8_t> cut(4 + 2 * (6 + 1));
        ASSERT_EQ(Z_GetBitmapRowColCompressed(bm.get(), nullptr, cut.data(), 0, 4, 6), 6);

        // A splice rebuilds the row as exactly 10 pixels.
        const uint8_t bits = 0x80;
        // Sets pixel 8 and clears pixel 9; the other six bits are padding. Pixels 0..7 must keep
        // what the odd list decoded to, while the new list has to add up to the width whatever the
        // old total was.
        ASSERT_EQ(Z_PutBitmapRowCol(bm.get(), &bits, 0, 8, 1), 1);
        ASSERT_EQ(Z_GetBitmapRow(bm.get(), row.data(), 0, 4), 4);
        EXPECT_EQ(row[0], c.first_byte);
        EXPECT_EQ(row[1], 0x80);
        const std::vector<uint16_t> spliced = bm.runs(0);
        uint32_t total = 0;
        for (uint16_t r : spliced) total += r;
        EXPECT_EQ(total, 10u);

        // Copies keep the list as it is; a change of storage decodes Width pixels.
        ASSERT_EQ(Z_PutBitmapRowCompressed(bm.get(), nullptr, list.data(), 1, 1), Z_SUCCESS);
        BitmapHandle copy;
        ASSERT_EQ(Z_CopyBitmap(&copy, bm.get(), Z_BITMAPHANDLE_SIZE), Z_SUCCESS);
        EXPECT_EQ(z::store::compressed_store(copy).rows()[1].runs, c.runs.size());
        ASSERT_EQ(Z_ToggleBitmapCompression(&copy), Z_SUCCESS);
        ASSERT_EQ(Z_GetBitmapRow(&copy, row.data(), 1, 4), 4);
        EXPECT_EQ(row[0], c.first_byte);
        Z_FreeBitmap(&copy);
    }
}

TEST(CompressedStorage, HeapExports) {
    Compressed bm(100, 40);
    std::vector<uint8_t> noise(bm.get()->BytesPerLine);
    std::mt19937 rng(7);
    for (int32_t r = 0; r < 40; ++r) {
        for (auto &b : noise) b = static_cast<uint8_t>(rng());
        ASSERT_EQ(Z_PutBitmapRow(bm.get(), noise.data(), r, 16), 16);
    }
    // A fresh heap's tail is large: the first trim always cuts.
    EXPECT_EQ(Z_TrimBitmapHeap(bm.get()), 1);
    const uint32_t trimmed = bm.get()->Size;
    EXPECT_EQ(trimmed, bm.heap_bytes());
    EXPECT_EQ(Z_TrimBitmapHeap(bm.get()), 0);
    // Releasing rows frees their blocks into the tail, which the next trim gives back.
    ASSERT_EQ(Z_ChangeBitmapHeight(bm.get(), 10), Z_SUCCESS);
    EXPECT_EQ(Z_TrimBitmapHeap(bm.get()), 1);
    EXPECT_LT(bm.get()->Size, trimmed);
    EXPECT_EQ(heap_last_free_payload(bm.store().heap), 128u);
    EXPECT_EQ(Z_TrimBitmapHeap(bm.get()), 0);

    // The 128-byte tail could already hold this byte, but the call also rounds the size up to a
    // full 256 KiB step, so a trimmed heap jumps back to 262144.
    EXPECT_EQ(Z_GrowBitmapHeap(bm.get(), 1), 1);
    EXPECT_EQ(bm.get()->Size, 262144u);
    EXPECT_EQ(Z_GrowBitmapHeap(bm.get(), 300000), 1);
    EXPECT_EQ(bm.get()->Size, 524288u);
    EXPECT_EQ(Z_GrowBitmapHeap(bm.get(), 1), 1);
    EXPECT_EQ(bm.get()->Size, 524288u) << "a large free tail does not shrink the heap";
    EXPECT_EQ(Z_GrowBitmapHeap(bm.get(), 0xFFFFFFFFu), 0);

    Compressed fresh(100, 100);
    // No row has been written here, so Size still held the linear 1600. Growing the heap is
    // another event that switches it to the heap's size.
    EXPECT_EQ(Z_GrowBitmapHeap(fresh.get(), 300000), 1);
    EXPECT_EQ(fresh.get()->Size, 524288u);

    BitmapHandle conv;
    ASSERT_EQ(Z_InitBitmap(&conv, Z_BITMAPHANDLE_SIZE, 100, 10, 1), Z_SUCCESS);
    EXPECT_EQ(Z_TrimBitmapHeap(&conv), Z_ERR_INVALID_PARAMETER) << "not allocated";
    ASSERT_EQ(Z_AllocateBitmap(&conv, Z_MEM_CONVENTIONAL), Z_SUCCESS);
    EXPECT_EQ(Z_TrimBitmapHeap(&conv), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GrowBitmapHeap(&conv, 1), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_TrimBitmapHeap(nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_GrowBitmapHeap(nullptr, 1), Z_ERR_INVALID_PARAMETER);
    // A plain copy of the handle that shares the storage of bm; it serves only the size check and
    // must not be freed.
    BitmapHandle wrong = *bm.get();
    wrong.StructSize = 12;
    EXPECT_EQ(Z_TrimBitmapHeap(&wrong), Z_ERR_BAD_STRUCT_SIZE);
    Z_FreeBitmap(&conv);
}

TEST(CompressedStorage, SizeFiguresAndRelease) {
    Compressed bm(100, 3);
    const uint8_t ones[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0,    0,    0};
    ASSERT_EQ(Z_PutBitmapRow(bm.get(), ones, 1, 16), 16);
    ASSERT_EQ(Z_UpdateBitmapSize(bm.get()), Z_SUCCESS);
    // Row 1 is stored as {0, 100}, two runs. The two rows that were never written add nothing.
    EXPECT_EQ(bm.get()->Size, 2u) << "the sum of the stored run counts";

    // A large picture starts with a 4 MiB heap.
    Compressed big(8000, 3000);
    ASSERT_EQ(big.status(), Z_SUCCESS);
    EXPECT_EQ(big.heap_bytes(), 4194304u);

    // Release restores the linear size, so the geometry can be allocated as any kind again.
    BitmapHandle *b = bm.get();
    Z_FreeBitmap(b);
    EXPECT_EQ(b->Data, nullptr);
    EXPECT_EQ(b->Size, 16u * 3);
    // The handle now owns conventional storage, which the destructor of bm releases at the end of
    // the test.
    EXPECT_EQ(Z_AllocateBitmap(b, Z_MEM_CONVENTIONAL), Z_SUCCESS);
}

// ---- Differential test against conventional storage ---------------------------------------------

// Drives a compressed and a conventional bitmap of the same geometry through one seeded sequence of
// writes of every kind and compares all rows after every step.
class Differential {
public:
    Differential(int32_t width, int32_t height, uint32_t seed)
        : width_(width), height_(height), rng_(seed) {
        for (BitmapHandle *bm : {&comp_, &conv_}) {
            EXPECT_EQ(Z_InitBitmap(bm, Z_BITMAPHANDLE_SIZE, width, height, 1), Z_SUCCESS);
        }
        EXPECT_EQ(Z_AllocateBitmap(&comp_, Z_MEM_COMPRESSED), Z_SUCCESS);
        EXPECT_EQ(Z_AllocateBitmap(&conv_, Z_MEM_CONVENTIONAL), Z_SUCCESS);
        bpl_ = conv_.BytesPerLine;
    }
    ~Differential() {
        Z_FreeBitmap(&comp_);
        Z_FreeBitmap(&conv_);
    }

    // One random write to both; returns its description.
    std::string step() {
        // All random choices come from this one generator, so a seed and a step number reproduce a
        // failure. Adding, removing or reordering draws changes every later step of each seed.
        const uint32_t op = rng_() % 7;
        const int32_t row = static_cast<int32_t>(rng_() % static_cast<uint32_t>(height_));
        const int32_t col = static_cast<int32_t>(rng_() % static_cast<uint32_t>(width_));
        // Bytes from the start of this row to the end of the bitmap, the limit for writes that run
        // on into following rows.
        const uint64_t left = uint64_t{bpl_} * static_cast<uint32_t>(height_ - row);
        switch (op) {
            case 0: {  // whole rows, possibly several
                const uint32_t rows = 1 + rng_() % std::min<uint32_t>(3, height_ - row);
                const std::vector<uint8_t> bits = random_bits(rows * bpl_);
                put_both(bits.data(), row, 0, rows * bpl_, false);
                return "rows " + std::to_string(row) + " x" + std::to_string(rows);
            }
            case 1: {  // a column write, possibly into the next rows
                // The column's byte offset is taken off so that the write ends within the last
                // row. With 16 bytes per line, the last row and column 20, room is 16 - 2 = 14.
                const uint64_t room = left - uint64_t{static_cast<uint32_t>(col) / 8};
                const auto count =
                    static_cast<uint32_t>(1 + rng_() % std::min<uint64_t>(room, 2 * bpl_));
                const std::vector<uint8_t> bits = random_bits(count);
                put_both(bits.data(), row, col, count, true);
                return "col write " + std::to_string(row) + "," + std::to_string(col) + " n" +
                       std::to_string(count);
            }
            case 2: {  // a short row write from column 0
                const auto count = static_cast<uint32_t>(1 + rng_() % bpl_);
                const std::vector<uint8_t> bits = random_bits(count);
                put_both(bits.data(), row, 0, count, false);
                return "short row " + std::to_string(row) + " n" + std::to_string(count);
            }
            case 3: {  // segments
                // Segment offsets count from base, which is kept on a byte boundary. Bit 0 of the
                // buffer then stands for pixel base, and room is the number of pixels up to the
                // end of the row.
                const int32_t base = col & ~7;
                const auto room = static_cast<uint32_t>(width_ - base);
                std::vector<uint32_t> segs;
                const uint32_t pairs = 1 + rng_() % 4;
                for (uint32_t i = 0; i < pairs; ++i) {
                    // Both ends may equal room, since the end is excluded: a segment can reach the
                    // last pixel or be empty. Pairs may overlap and come unsorted, and both
                    // storages have to treat that alike.
                    uint32_t s = rng_() % (room + 1), e = rng_() % (room + 1);
                    if (s > e) std::swap(s, e);
                    segs.push_back(s);
                    segs.push_back(e);
                }
                const std::vector<uint8_t> bits = random_bits((room + 7) / 8);
                written_ = true;
                for (BitmapHandle *bm : {&comp_, &conv_}) {
                    EXPECT_EQ(Z_PutBitmapRowSegments(bm, bits.data(), row, base, segs.data(),
                                                     static_cast<uint32_t>(segs.size()), 0),
                              Z_SUCCESS);
                }
                return "segments " + std::to_string(row) + "," + std::to_string(base);
            }
            case 4: {  // whole rows as run lists
                const uint32_t rows = 1 + rng_() % std::min<uint32_t>(3, height_ - row);
                std::vector<uint8_t> lists;
                // The lists are packed directly behind each other; each one's own count tells the
                // reader where the next begins.
                for (uint32_t r = 0; r < rows; ++r) append_runs(lists, random_bits(bpl_), width_);
                written_ = true;
                for (BitmapHandle *bm : {&comp_, &conv_}) {
                    EXPECT_EQ(Z_PutBitmapRowCompressed(bm, nullptr, lists.data(), row,
                                                       static_cast<int32_t>(rows)),
                              Z_SUCCESS);
                }
                return "run rows " + std::to_string(row) + " x" + std::to_string(rows);
            }
            case 5: {  // part of a row as a run list, sometimes shorter than the count
                const uint32_t room = static_cast<uint32_t>(width_ - col);
                const uint32_t count = 1 + rng_() % room;
                // In one case of four the list covers fewer pixels than the write asks for,
                // possibly none. Both storages must still report the full count and agree on the
                // pixels left uncovered.
                const uint32_t encoded = rng_() % 4 == 0 ? rng_() % (count + 1) : count;
                std::vector<uint8_t> list;
                // The extra byte keeps the source buffer non-empty when encoded is 0.
                append_runs(list, random_bits((encoded + 7) / 8 + 1),
                            static_cast<int32_t>(encoded));
                std::vector<uint8_t> work(bpl_);
                written_ = true;
                for (BitmapHandle *bm : {&comp_, &conv_}) {
                    // The conventional bitmap is handed a work buffer of one line; the compressed
                    // one gets by with null.
                    EXPECT_EQ(Z_PutBitmapRowColCompressed(bm, bm == &conv_ ? work.data() : nullptr,
                                                          list.data(), row, col, count),
                              static_cast<int32_t>(count));
                }
                return "run splice " + std::to_string(row) + "," + std::to_string(col) + " n" +
                       std::to_string(count) + " encoded " + std::to_string(encoded);
            }
            // A pure read, so written_ stays as it is: until some write happens, Size must remain
            // linear even after reads. The count may run past the last row, in which case both
            // bitmaps must respond alike.
            default: {  // reads as run lists agree
                const auto count =
                    static_cast<uint32_t>(1 + rng_() % (2 * static_cast<uint32_t>(width_)));
                const std::vector<uint8_t> a = read_runs(&comp_, row, col, count);
                const std::vector<uint8_t> b = read_runs(&conv_, row, col, count);
                EXPECT_EQ(a, b) << "decoded run reads";
                return "run read " + std::to_string(row) + "," + std::to_string(col);
            }
        }
    }

    // Every row of both, the Width pixels only (conventional rows keep pad bits).
    ::testing::AssertionResult same() {
        std::vector<uint8_t> a(bpl_), b(bpl_);
        for (int32_t r = 0; r < height_; ++r) {
            if (Z_GetBitmapRow(&comp_, a.data(), r, bpl_) != static_cast<int32_t>(bpl_) ||
                Z_GetBitmapRow(&conv_, b.data(), r, bpl_) != static_cast<int32_t>(bpl_)) {
                return ::testing::AssertionFailure() << "read failed in row " << r;
            }
            for (int32_t x = 0; x < width_; ++x) {
                // The leftmost pixel is the highest bit of its byte, so pixel 10 is bit 5 of byte
                // 1.
                const int pa = (a[x / 8] >> (7 - x % 8)) & 1, pb = (b[x / 8] >> (7 - x % 8)) & 1;
                if (pa != pb) {
                    return ::testing::AssertionFailure()
                           << "row " << r << " pixel " << x << ": compressed " << pa << ", plain "
                           << pb;
                }
            }
        }
        // The linear size until the first row write, the heap's from then on.
        const uint32_t want = written_ ? heap_size(z::store::compressed_store(comp_).heap)
                                       : bpl_ * static_cast<uint32_t>(height_);
        if (comp_.Size != want) {
            return ::testing::AssertionFailure()
                   << "Size is not " << (written_ ? "HeapSize" : "the linear size");
        }
        // Damaged heap lists may not show in the pixels until much later, so the heap is checked
        // at each step to catch the write that caused it.
        uint32_t in_use = 0;
        if (!heap_check(z::store::compressed_store(comp_).heap, &in_use)) {
            return ::testing::AssertionFailure() << "heap lists broken";
        }
        return ::testing::AssertionSuccess();
    }

private:
    // Text-like rows as often as noise: long runs with a few marks.
    std::vector<uint8_t> random_bits(uint32_t bytes) {
        std::vector<uint8_t> v(bytes);
        const uint32_t kind = rng_() % 3;
        for (auto &b : v) {
            if (kind == 0)
                b = static_cast<uint8_t>(rng_());
            else if (kind == 1)
                b = rng_() % 8 == 0 ? static_cast<uint8_t>(rng_()) : 0x00;
            else
                b = rng_() % 8 == 0 ? static_cast<uint8_t>(rng_()) : 0xFF;
        }
        return v;
    }

    static void append_runs(std::vector<uint8_t> &out, const std::vector<uint8_t> &bits,
                            int32_t pixels) {
        // Kept as an offset because the resize below may move the vector's storage. The list is
        // encoded into worst-case space and then cut to its real length, so the next list can be
        // appended right behind it.
        const size_t at = out.size();
        out.resize(at + 4 + 2 * (size_t(pixels) + 1));
        const int32_t n =
            Z_CompressRow(out.data() + at, bits.data(), 0, static_cast<uint32_t>(pixels));
        EXPECT_EQ(n, pixels);
        uint32_t count;
        std::memcpy(&count, out.data() + at, 4);
        out.resize(at + 4 + 2 * size_t{count});
    }

    void put_both(const uint8_t *bits, int32_t row, int32_t col, uint32_t count, bool column) {
        written_ = true;
        for (BitmapHandle *bm : {&comp_, &conv_}) {
            const int32_t n = column ? Z_PutBitmapRowCol(bm, bits, row, col, count)
                                     : Z_PutBitmapRow(bm, bits, row, count);
            EXPECT_EQ(n, static_cast<int32_t>(count));
        }
    }

    // The pixels of a run read, decoded row by row (encodings may differ, pixels may not).
    std::vector<uint8_t> read_runs(BitmapHandle *bm, int32_t row, int32_t col, uint32_t count) {
        std::vector<uint8_t> runs(size_t{height_} * (4 + 2 * (size_t(width_) + 1)) + 8);
        // The result is a number of pixels, or a negative error. An error becomes a one-byte
        // vector with the negated code, so two reads that fail in the same way compare equal.
        const int32_t got = Z_GetBitmapRowColCompressed(bm, nullptr, runs.data(), row, col, count);
        std::vector<uint8_t> pixels;
        if (got < 0) return {static_cast<uint8_t>(-got)};
        uint32_t left = static_cast<uint32_t>(got);
        const uint8_t *p = runs.data();
        // The first row starts at col and the later ones at 0. With width 100, column 90 and 50
        // pixels the loop takes 10 and then 40. Each row's count gives the distance to the next
        // list.
        for (uint32_t c = static_cast<uint32_t>(col); left != 0; c = 0) {
            const uint32_t n = std::min(left, static_cast<uint32_t>(width_) - c);
            std::vector<uint8_t> part((n + 7) / 8);
            EXPECT_EQ(Z_ExpandRow(p, part.data(), 0, n), Z_SUCCESS);
            pixels.insert(pixels.end(), part.begin(), part.end());
            uint32_t runs_in_row;
            std::memcpy(&runs_in_row, p, 4);
            p += 4 + 2 * size_t{runs_in_row};
            left -= n;
        }
        return pixels;
    }

    int32_t width_, height_;
    uint32_t bpl_ = 0;
    // Set by every write step before it calls the library, and by no read. same() uses it to
    // decide which meaning Size must have, so a new kind of write has to set it as well.
    bool written_ = false;
    std::mt19937 rng_;
    BitmapHandle comp_{}, conv_{};
};

TEST(CompressedStorage, DifferentialAgainstConventionalStorage) {
    // The widths lie around byte and 4-byte line boundaries, where padding goes from none to
    // almost a full unit. Nine widths and seven heights repeat together every 63 seeds, so 90
    // seeds reach each combination at least once.
    const int32_t widths[] = {1, 7, 8, 9, 31, 32, 33, 100, 203};
    for (uint32_t seed = 1; seed <= 90; ++seed) {
        const int32_t width = widths[seed % std::size(widths)];
        const int32_t height = 1 + static_cast<int32_t>(seed % 7);
        Differential d(width, height, seed);
        for (int step = 0; step < 80; ++step) {
            const std::string what = d.step();
            ASSERT_TRUE(d.same()) << "seed " << seed << " (" << width << " x " << height
                                  << ") step " << step << ": " << what;
        }
    }
}

TEST(CompressedStorage, DifferentialOnRowsWiderThanTheLongestRun) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // More than twice 65535, so even a row of a single colour needs three non-empty runs with
        // empty ones between them. Fewer seeds and steps are used because each step compares three
        // rows of over 140000 pixels.
        Differential d(140000 + static_cast<int32_t>(seed), 3, seed);
        for (int step = 0; step < 25; ++step) {
            const std::string what = d.step();
            ASSERT_TRUE(d.same()) << "seed " << seed << " step " << step << ": " << what;
        }
    }
}

}  // namespace
