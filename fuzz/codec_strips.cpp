// Codec strips: arbitrary and damaged strip data through both codec modules, and damaged strips
// through the library's strip cache. Every failure must be a status; a failed load leaves the
// caller's rows as they were, strips that were not damaged keep reading back what was written, and
// a damaged strip never shows the rows of another.
//
// Input: one mode byte, then
//   mode 0  a module's loader on arbitrary bytes and an arbitrary strip shape
//   mode 1  random rows saved by a module, the result damaged (byte changes, truncation), loaded
//   mode 2  a codec-compressed bitmap of three strips, one strip's stored bytes damaged, all rows
//           read back
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "orvakit.h"
#include "platform/checked.h"
#include "store/codec_modules.h"
#include "store/codec_strips.h"

namespace {

using z::store::CodecEntryPoints;

struct HeldModule {
    uint32_t index;
    CodecEntryPoints entry{};
    bool ok;
    explicit HeldModule(uint32_t i)
        : index(i), ok(z::store::acquire_codec_module(i, &entry) == Z_SUCCESS) {}
    ~HeldModule() {
        if (ok) z::store::release_codec_module(index);
    }
};

struct Shape {
    int32_t format, option, bpp;
};
constexpr Shape kShapes[] = {{5, -1, 8}, {5, -1, 24}, {68, 0, 1}};

void damage(fuzz::Reader &in, std::vector<uint8_t> &data) {
    const uint32_t edits = in.u8() % 8;
    for (uint32_t i = 0; i < edits && !data.empty(); ++i)
        data[in.below(uint32_t(data.size()))] ^= in.u8() | 1;
    if (in.u8() % 4 == 0 && !data.empty()) data.resize(in.below(uint32_t(data.size())));
}

// A load into a guarded buffer: a failure leaves every byte as it was, and nothing past the rows
// is ever written.
void guarded_load(const CodecEntryPoints &codec, const std::vector<uint8_t> &data, int32_t format,
                  int32_t width, int32_t rows, int32_t bpp, const std::vector<uint8_t> *expect) {
    const size_t bpl = z::row_bytes(width, bpp);
    std::vector<uint8_t> out(bpl * size_t(rows) + 64, 0xE7);
    const std::vector<uint8_t> before = out;
    const int32_t rc = codec.load(data.empty() ? nullptr : data.data(), uint32_t(data.size()),
                                  out.data(), format, width, rows, bpp, 0, 0);
    if (rc != 1) {
        FUZZ_CHECK(rc < 0);
        FUZZ_CHECK(out == before);
        return;
    }
    FUZZ_CHECK(std::all_of(out.end() - 64, out.end(), [](uint8_t v) { return v == 0xE7; }));
    if (expect != nullptr) FUZZ_CHECK(std::equal(expect->begin(), expect->end(), out.begin()));
}

void load_arbitrary(fuzz::Reader &in) {
    const Shape shape = in.pick(kShapes);
    HeldModule module(shape.bpp == 1 ? z::store::kBitonalModule : z::store::kContoneModule);
    if (!module.ok) return;
    const int32_t width = in.u8() % 8 == 0 ? in.edgy_i32() : int32_t(1 + in.below(600));
    const int32_t rows = in.u8() % 8 == 0 ? in.edgy_i32() : int32_t(1 + in.below(16));
    const int32_t bpp = in.u8() % 8 == 0 ? int32_t(in.u8()) : shape.bpp;
    const bool served = shape.bpp == 1 ? bpp == 1 : (bpp == 8 || bpp == 24);
    if (width <= 0 || rows <= 0 || !served) {
        // A shape the module must refuse, whatever the data: no room for rows is given.
        uint8_t none[1] = {0};
        const std::vector<uint8_t> data = in.vector(in.left());
        const int32_t rc = module.entry.load(data.data(), uint32_t(data.size()), none, shape.format,
                                             width, rows, bpp, 0, 0);
        FUZZ_CHECK(rc < 0);
        return;
    }
    if (width > 4096 || rows > 64) return;
    const std::vector<uint8_t> data = in.vector(in.left());
    guarded_load(module.entry, data, shape.format, width, rows, bpp, nullptr);
}

void save_damage_load(fuzz::Reader &in) {
    const Shape shape = in.pick(kShapes);
    HeldModule module(shape.bpp == 1 ? z::store::kBitonalModule : z::store::kContoneModule);
    if (!module.ok) return;
    const int32_t width = int32_t(1 + in.below(400));
    const int32_t rows = int32_t(1 + in.below(16));
    const size_t bpl = z::row_bytes(width, shape.bpp);
    std::vector<uint8_t> pixels(bpl * size_t(rows));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = in.u8() % 4 == 0 ? in.u8() : 0;
    uint8_t info[z::store::kStripInfoBytes] = {};
    const uint32_t forty = 40, negative_rows = uint32_t(-rows);
    const uint16_t bpp16 = uint16_t(shape.bpp);
    std::memcpy(info, &forty, 4);
    std::memcpy(info + z::store::kStripInfoWidthAt, &width, 4);
    std::memcpy(info + z::store::kStripInfoHeightAt, &negative_rows, 4);
    std::memcpy(info + z::store::kStripInfoBppAt, &bpp16, 2);
    std::vector<uint8_t> packed(32 * bpl + 256);
    uint32_t length = uint32_t(packed.size());
    FUZZ_CHECK(module.entry.save(pixels.data(), info, packed.data(), &length, shape.option, 0,
                                 shape.format, 0, 0) == 1);
    packed.resize(length);
    guarded_load(module.entry, packed, shape.format, width, rows, shape.bpp, &pixels);
    damage(in, packed);
    guarded_load(module.entry, packed, shape.format, width, rows, shape.bpp, nullptr);
}

void damaged_bitmap(fuzz::Reader &in) {
    const Shape shape = in.pick(kShapes);
    const int32_t width = int32_t(1 + in.below(300));
    const int32_t height = 2 * z::store::kStripRows + 1 + int32_t(in.below(z::store::kStripRows));
    BitmapHandle bm{};
    if (Z_InitBitmap(&bm, Z_BITMAPHANDLE_SIZE, width, height, shape.bpp) != Z_SUCCESS) return;
    if (Z_AllocateBitmap(&bm, Z_MEM_SUPER_COMPRESSED) != Z_SUCCESS) return;  // module missing
    const uint32_t bpl = bm.BytesPerLine;
    std::vector<uint8_t> picture(size_t{bpl} * uint32_t(height));
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = in.u8() % 2 ? in.u8() : uint8_t(i);
    // Every row starts with its own index, so that a row of another strip is told apart.
    for (int32_t r = 0; r < height; ++r) std::memcpy(picture.data() + size_t{bpl} * r, &r, 4);
    FUZZ_CHECK(Z_PutBitmapRow(&bm, picture.data(), 0, uint32_t(picture.size())) ==
               int32_t(picture.size()));
    // Reading row 0 stores the last strip; now every strip has stored bytes.
    std::vector<uint8_t> row(bpl);
    FUZZ_CHECK(Z_GetBitmapRow(&bm, row.data(), 0, bpl) == int32_t(bpl));
    z::store::StripDescriptor *d = z::store::strip_descriptor(bm);
    const uint32_t victim = 1 + in.below(d->StripCount - 1);  // not the cached strip 0
    z::store::StripEntry &e = z::store::strip_entries(d)[victim];
    FUZZ_CHECK(e.StripMapping != 0);
    const uint32_t edits = 1 + in.u8() % 8;
    for (uint32_t i = 0; i < edits; ++i) e.StripView[in.below(e.StripPackedSize)] ^= in.u8() | 1;
    if (in.u8() % 4 == 0) {
        const uint32_t cut = in.below(e.StripPackedSize);
        bm.Size -= e.StripPackedSize - cut;
        e.StripPackedSize = cut;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t r = 0; r < height; ++r) {
            std::fill(row.begin(), row.end(), 0x3C);
            const int32_t n = Z_GetBitmapRow(&bm, row.data(), r, bpl);
            const bool damaged = uint32_t(r) / z::store::kStripRows == victim;
            if (!damaged) {
                FUZZ_CHECK(n == int32_t(bpl));
                FUZZ_CHECK(std::equal(row.begin(), row.end(), picture.begin() + size_t{bpl} * r));
            } else {
                FUZZ_CHECK(n == int32_t(bpl) || n < 0);
                // A damaged strip may fail or (with its checksum forged) decode, but never hand
                // out the rows of the strip cached before it.
                int32_t index;
                std::memcpy(&index, row.data(), 4);
                if (n > 0 && index != r && index >= 0 && index < height) {
                    FUZZ_CHECK(
                        !std::equal(row.begin(), row.end(), picture.begin() + size_t{bpl} * index));
                }
            }
        }
    }
    Z_FreeBitmap(&bm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::hold_codec_modules();
    fuzz::Reader in(data, size);
    switch (in.u8() % 3) {
        case 0:
            load_arbitrary(in);
            break;
        case 1:
            save_damage_load(in);
            break;
        default:
            damaged_bitmap(in);
            break;
    }
    return 0;
}
