// Argument, strip-header and capacity checks of both entry points.
#include <functional>

#include "codec_fixture.h"

namespace z::modules::test {
namespace {

// Calls the save and load entry points of the codec modules with bad arguments, tight buffers and
// foreign data, and checks both the returned code and the state of the outputs. The argument tests
// build a valid call, let one case change a single thing in it, and then make the call, so the
// expected code can be traced to that change. Depths whose module is not available are skipped.
// The capacity test instead measures real output sizes and decodes what was saved.
void put32(std::vector<uint8_t> &info, size_t at, uint32_t v) {
    // Least significant byte first: 41 is stored as 41, 0, 0, 0 and -8 as F8 FF FF FF.
    for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One fltSaveBuffer call, valid until a case changes it.
struct SaveCall {
    const uint8_t *rows;
    // The header as raw bytes, which the cases edit by offset: size at 0, width at 4, row count at
    // 8, planes at 12, bits per pixel at 14 and compression at 16.
    std::vector<uint8_t> info;
    // A vector cannot stand for a null pointer, so the null header case needs its own flag.
    bool null_info = false;
    uint8_t *out;
    // The test initialises this struct by position, so the order of the fields matters; zero2 and
    // zero3 are left to their defaults.
    int32_t option, zero1 = 0, format, zero2 = 0, zero3 = 0;
};

struct SaveCase {
    const char *name;
    // Receives the depth as well, because some wrong values, such as the other module's format,
    // depend on the module under test.
    std::function<void(SaveCall &, const Depth &)> change;
    int32_t expected;
};

// A negative row count is not an error in itself, as the valid call passes -5. INT32_MIN is
// refused, and it has no positive counterpart in 32 bits.
const SaveCase kSaveCases[] = {
    {"null rows", [](SaveCall &c, const Depth &) { c.rows = nullptr; }, ZC_ERR_ARGUMENT},
    {"null strip header", [](SaveCall &c, const Depth &) { c.null_info = true; }, ZC_ERR_ARGUMENT},
    {"null output", [](SaveCall &c, const Depth &) { c.out = nullptr; }, ZC_ERR_ARGUMENT},
    {"reserved 1 set", [](SaveCall &c, const Depth &) { c.zero1 = 1; }, ZC_ERR_ARGUMENT},
    {"reserved 2 set", [](SaveCall &c, const Depth &) { c.zero2 = -1; }, ZC_ERR_ARGUMENT},
    {"reserved 3 set", [](SaveCall &c, const Depth &) { c.zero3 = 7; }, ZC_ERR_ARGUMENT},
    {"other module's option", [](SaveCall &c, const Depth &d) { c.option = d.other_option(); },
     ZC_ERR_FORMAT},
    {"other module's format", [](SaveCall &c, const Depth &d) { c.format = d.other_format(); },
     ZC_ERR_FORMAT},
    {"other module's depth", [](SaveCall &c, const Depth &d) { c.info[14] = d.bitonal ? 8 : 1; },
     ZC_ERR_FORMAT},
    {"4 bits per pixel", [](SaveCall &c, const Depth &) { c.info[14] = 4; }, ZC_ERR_FORMAT},
    {"32 bits per pixel", [](SaveCall &c, const Depth &) { c.info[14] = 32; }, ZC_ERR_FORMAT},
    {"header size 41", [](SaveCall &c, const Depth &) { put32(c.info, 0, 41); }, ZC_ERR_HEADER},
    {"header size 0", [](SaveCall &c, const Depth &) { put32(c.info, 0, 0); }, ZC_ERR_HEADER},
    {"width 0", [](SaveCall &c, const Depth &) { put32(c.info, 4, 0); }, ZC_ERR_HEADER},
    {"width -8", [](SaveCall &c, const Depth &) { put32(c.info, 4, uint32_t(-8)); }, ZC_ERR_HEADER},
    {"row count 0", [](SaveCall &c, const Depth &) { put32(c.info, 8, 0); }, ZC_ERR_HEADER},
    {"row count INT32_MIN",
     [](SaveCall &c, const Depth &) { put32(c.info, 8, 0x80000000u); }, ZC_ERR_HEADER},
    // Refused from the header alone: the rows behind such a strip are never read.
    {"strip over 1 GiB",
     [](SaveCall &c, const Depth &) { put32(c.info, 4, 0x7FFFFFFF); }, ZC_ERR_HEADER},
    {"planes 2", [](SaveCall &c, const Depth &) { c.info[12] = 2; }, ZC_ERR_HEADER},
    {"compressed rows", [](SaveCall &c, const Depth &) { put32(c.info, 16, 1); }, ZC_ERR_HEADER},
};

TEST(CodecSaveArguments, RefusedWithItsCodeAndZeroLength) {
    // 33 pixels at 1 bit each fill four bytes and one bit of a fifth, so the rows do not end on a
    // byte boundary.
    const int32_t width = 33, rows = 5;
    for (const Depth &depth : kDepths) {
        if (!depth.module()) continue;
        std::vector<uint8_t> strip = make_strip(Content::kSmooth, width, rows, depth.bpp, 1);
        // Twice the strip plus 64 bytes leaves ample room, so capacity cannot be the reason for a
        // refusal.
        std::vector<uint8_t> out(strip.size() * 2 + 64);
        for (const SaveCase &tc : kSaveCases) {
            SCOPED_TRACE(std::string(depth.name) + ": " + tc.name);
            SaveCall c{strip.data(), strip_info(width, -rows, depth.bpp), false, out.data(),
                       depth.option(), 0, depth.format()};
            // For the oversized strip even 1 bit per pixel is too much: 0x7FFFFFFF pixels take
            // 268,435,456 bytes a row, and five rows make 1,342,177,280, above the 1,073,741,824
            // of 1 GiB.
            tc.change(c, depth);
            // Holds the capacity on entry and the result on return. It starts nonzero, so a 0
            // afterwards must have been written by the call.
            uint32_t length = static_cast<uint32_t>(out.size());
            EXPECT_EQ(depth.module().save(c.rows, c.null_info ? nullptr : c.info.data(), c.out,
                                          &length, c.option, c.zero1, c.format, c.zero2, c.zero3),
                      tc.expected);
            EXPECT_EQ(length, 0u);
        }
        // A null length pointer gets its own call, because the loop above reads the length back
        // after each case.
        std::vector<uint8_t> info = strip_info(width, -rows, depth.bpp);
        EXPECT_EQ(depth.module().save(strip.data(), info.data(), out.data(), nullptr,
                                      depth.option(), 0, depth.format(), 0, 0),
                  ZC_ERR_ARGUMENT);
    }
}

// Capacity below the compressed size falls back to the stored rows, and fails only when even
// those do not fit.
TEST(CodecSaveCapacity, CompressedOrStoredOrRefused) {
    const int32_t width = 1000, rows = 16;
    for (const Depth &depth : kDepths) {
        if (!depth.module()) continue;
        SCOPED_TRACE(depth.name);
        std::vector<uint8_t> text = make_strip(Content::kText, width, rows, depth.bpp, 2);
        std::vector<uint8_t> noise = make_strip(Content::kRandom, width, rows, depth.bpp, 2);
        int32_t rc = 0;
        // The sizes depend on the depth, so they are measured with ample room first and the limits
        // below are derived from them.
        const size_t packed = compress(depth, text, width, rows, &rc).size();
        ASSERT_EQ(rc, ZC_OK);
        const size_t stored = compress(depth, noise, width, rows, &rc).size();
        ASSERT_EQ(rc, ZC_OK);
        // Confirms what the cases rely on: text shrinks below its raw size, while noise ends up
        // larger than its raw size because it is stored with some extra bytes.
        ASSERT_LT(packed, text.size());
        ASSERT_GT(stored, noise.size());

        struct Case {
            const std::vector<uint8_t> *strip;
            size_t capacity;
            int32_t expected;
            size_t length;
        };
        // At packed - 1 the text cannot fall back either, since its stored form is larger still.
        // At packed + 1 the reported length is the size used, not the capacity.
        const Case cases[] = {
            {&text, packed, ZC_OK, packed},
            {&text, packed + 1, ZC_OK, packed},
            {&text, packed - 1, ZC_ERR_CAPACITY, 0},
            {&noise, stored, ZC_OK, stored},
            {&noise, stored - 1, ZC_ERR_CAPACITY, 0},
            {&noise, 0, ZC_ERR_CAPACITY, 0},
            {&text, 0, ZC_ERR_CAPACITY, 0},
            {&text, 8, ZC_ERR_CAPACITY, 0},
        };
        std::vector<uint8_t> info = strip_info(width, -rows, depth.bpp);
        for (const Case &c : cases) {
            SCOPED_TRACE("capacity " + std::to_string(c.capacity));
            // Exactly the capacity, so that any write past it faults (one byte for capacity 0,
            // whose data() would be null).
            std::vector<uint8_t> out(std::max<size_t>(c.capacity, 1));
            uint32_t length = static_cast<uint32_t>(c.capacity);
            EXPECT_EQ(depth.module().save(c.strip->data(), info.data(), out.data(), &length,
                                          depth.option(), 0, depth.format(), 0, 0),
                      c.expected);
            EXPECT_EQ(length, c.length);
            // A refused save leaves nothing to decode.
            if (c.expected != ZC_OK) continue;
            // The load call is the same for compressed and stored strips and no argument tells
            // them apart, so the data itself has to.
            std::vector<uint8_t> back(c.strip->size());
            ASSERT_EQ(depth.module().load(out.data(), length, back.data(), depth.format(), width,
                                          rows, depth.bpp, 0, 0),
                      ZC_OK);
            EXPECT_EQ(back, *c.strip);
        }
    }
}

// One fltLoadBuffer call against a valid compressed strip, valid until a case changes it.
struct LoadCall {
    const uint8_t *data;
    uint32_t length;
    // The row buffer is created only after the change has run, so a case asks for a null pointer
    // through this flag.
    bool null_rows = false;
    int32_t format, width, rows, bpp, zero1 = 0, zero2 = 0;
};

struct LoadCase {
    const char *name;
    std::function<void(LoadCall &, const Depth &)> change;
    int32_t expected;
};

// The codes fall into three groups: a value bad in itself is an argument error, one this module
// does not handle is a format error, and a plausible one that disagrees with the data is reported
// as corrupt. Asking for width 34 from a strip saved with 33 belongs to the last group.
const LoadCase kLoadCases[] = {
    {"null data", [](LoadCall &c, const Depth &) { c.data = nullptr; }, ZC_ERR_ARGUMENT},
    {"null rows", [](LoadCall &c, const Depth &) { c.null_rows = true; }, ZC_ERR_ARGUMENT},
    {"reserved 1 set", [](LoadCall &c, const Depth &) { c.zero1 = 1; }, ZC_ERR_ARGUMENT},
    {"reserved 2 set", [](LoadCall &c, const Depth &) { c.zero2 = 1; }, ZC_ERR_ARGUMENT},
    {"width 0", [](LoadCall &c, const Depth &) { c.width = 0; }, ZC_ERR_ARGUMENT},
    {"width -33", [](LoadCall &c, const Depth &) { c.width = -33; }, ZC_ERR_ARGUMENT},
    {"row count 0", [](LoadCall &c, const Depth &) { c.rows = 0; }, ZC_ERR_ARGUMENT},
    {"row count -5", [](LoadCall &c, const Depth &) { c.rows = -5; }, ZC_ERR_ARGUMENT},
    {"other module's format", [](LoadCall &c, const Depth &d) { c.format = d.other_format(); },
     ZC_ERR_FORMAT},
    {"other module's depth", [](LoadCall &c, const Depth &d) { c.bpp = d.bitonal ? 8 : 1; },
     ZC_ERR_FORMAT},
    {"4 bits per pixel", [](LoadCall &c, const Depth &) { c.bpp = 4; }, ZC_ERR_FORMAT},
    {"one pixel wider", [](LoadCall &c, const Depth &) { ++c.width; }, ZC_ERR_CORRUPT},
    {"one pixel narrower", [](LoadCall &c, const Depth &) { --c.width; }, ZC_ERR_CORRUPT},
    {"one row more", [](LoadCall &c, const Depth &) { ++c.rows; }, ZC_ERR_CORRUPT},
    {"one row less", [](LoadCall &c, const Depth &) { --c.rows; }, ZC_ERR_CORRUPT},
    {"length 0", [](LoadCall &c, const Depth &) { c.length = 0; }, ZC_ERR_CORRUPT},
    {"one byte short", [](LoadCall &c, const Depth &) { --c.length; }, ZC_ERR_CORRUPT},
    {"one trailing byte", [](LoadCall &c, const Depth &) { ++c.length; }, ZC_ERR_CORRUPT},
};

TEST(CodecLoadArguments, RefusedWithItsCodeAndRowsUntouched) {
    const int32_t width = 33, rows = 5;
    for (const Depth &depth : kDepths) {
        if (!depth.module()) continue;
        std::vector<uint8_t> strip = make_strip(Content::kSmooth, width, rows, depth.bpp, 4);
        int32_t rc = 0;
        std::vector<uint8_t> packed = compress(depth, strip, width, rows, &rc);
        ASSERT_EQ(rc, ZC_OK);
        packed.push_back(0);  // room for the trailing-byte case
        // Room for the largest shape a case asks for; only the failure matters.
        const std::vector<uint8_t> fill(row_bytes(width + 1, depth.bpp) * (rows + 1), 0x5C);
        for (const LoadCase &tc : kLoadCases) {
            SCOPED_TRACE(std::string(depth.name) + ": " + tc.name);
            // One less than the vector's size leaves out the extra byte, so this is the true
            // compressed length, and the trailing byte case can add 1 without reading past the
            // end.
            LoadCall c{packed.data(), static_cast<uint32_t>(packed.size() - 1), false,
                       depth.format(), width, rows, depth.bpp};
            tc.change(c, depth);
            // A fresh copy for each case, so bytes written by one call cannot be blamed on the
            // next.
            std::vector<uint8_t> back = fill;
            EXPECT_EQ(depth.module().load(c.data, c.length, c.null_rows ? nullptr : back.data(),
                                          c.format, c.width, c.rows, c.bpp, c.zero1, c.zero2),
                      tc.expected);
            // Holds even for faults that only the data can reveal, such as a missing last byte: a
            // load that fails must leave the caller's rows as they were.
            EXPECT_EQ(back, fill);
        }
    }
}

// Each module recognises only its own data, even when the caller's shape fits it.
TEST(CodecLoadArguments, OtherModulesDataIsRefused) {
    // Picked by position, so these two indexes must follow any change in the order of kDepths.
    const Depth &gray = kDepths[0];
    const Depth &bitonal = kDepths[2];
    if (!gray.module() || !bitonal.module()) GTEST_SKIP() << "needs both modules";
    const int32_t width = 64, rows = 4;
    struct Case {
        const Depth &writer;
        const Depth &reader;
    };
    // Tested in both directions, since each module does its own recognising.
    for (const Case &c : {Case{gray, bitonal}, Case{bitonal, gray}}) {
        SCOPED_TRACE(std::string(c.writer.name) + " read as " + c.reader.name);
        std::vector<uint8_t> strip = make_strip(Content::kText, width, rows, c.writer.bpp, 5);
        int32_t rc = 0;
        std::vector<uint8_t> packed = compress(c.writer, strip, width, rows, &rc);
        ASSERT_EQ(rc, ZC_OK);
        // Sized for the reader's depth, because the reader is told to expect a strip of that kind.
        std::vector<uint8_t> back(row_bytes(width, c.reader.bpp) * rows, 0x77);
        // Format, shape and depth are all valid for the reader, so only the data can give the
        // mismatch away. That is why the result is a corrupt strip and not a format error.
        EXPECT_EQ(c.reader.module().load(packed.data(), static_cast<uint32_t>(packed.size()),
                                         back.data(), c.reader.format(), width, rows,
                                         c.reader.bpp, 0, 0),
                  ZC_ERR_CORRUPT);
        EXPECT_EQ(back, std::vector<uint8_t>(back.size(), 0x77));
    }
}

}  // namespace
}  // namespace z::modules::test
