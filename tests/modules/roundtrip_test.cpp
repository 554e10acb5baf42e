// Lossless round trips through both codec modules: every depth x content x width, 1 to 16 rows.
#include <tuple>

#include "codec_fixture.h"

namespace z::modules::test {
namespace {

using RoundTripParam = std::tuple<Depth, Content, int32_t>;

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripParam> {};

TEST_P(CodecRoundTrip, RestoresEveryByteOfEveryRowCount) {
    const auto &[depth, content, width] = GetParam();
    ZC_REQUIRE_MODULE(depth);
    for (int32_t rows = 1; rows <= 16; ++rows) {
        SCOPED_TRACE("rows " + std::to_string(rows));
        const uint32_t seed = static_cast<uint32_t>(rows * 7919 + width);
        std::vector<uint8_t> strip = make_strip(content, width, rows, depth.bpp, seed);
        int32_t rc = 0;
        std::vector<uint8_t> packed = compress(depth, strip, width, rows, &rc);
        ASSERT_EQ(rc, ZC_OK);
        // Never more than the rows plus a small header, whatever the content.
        ASSERT_LE(packed.size(), strip.size() + 32);
        // Noisy gradients shrink by a quarter at least, page-like content by half.
        if (content == Content::kSmooth && strip.size() >= 1024) {
            EXPECT_LT(packed.size(), strip.size() * 3 / 4) << "no real compression";
        }
        if (content == Content::kText && strip.size() >= 1024) {
            EXPECT_LT(packed.size(), strip.size() / 2) << "no real compression";
        }

        // Exactly sized and pre-filled: every byte must be written, none outside.
        std::vector<uint8_t> back(strip.size(), 0xA5);
        ASSERT_EQ(depth.module().load(packed.data(), static_cast<uint32_t>(packed.size()),
                                      back.data(), depth.format(), width, rows, depth.bpp, 0, 0),
                  ZC_OK);
        ASSERT_EQ(back, strip);
    }
}

std::string round_trip_name(const ::testing::TestParamInfo<RoundTripParam> &info) {
    const auto &[depth, content, width] = info.param;
    return std::string(depth.name) + "_" + content_name(content) + "_w" + std::to_string(width);
}

INSTANTIATE_TEST_SUITE_P(
    AllDepths, CodecRoundTrip,
    ::testing::Combine(::testing::ValuesIn(kDepths),
                       ::testing::Values(Content::kRandom, Content::kSmooth, Content::kText),
                       ::testing::Values(1, 7, 33, 1000, 4960)),
    round_trip_name);

// Bottom-up strip headers (positive row count) compress the rows in memory order, so the round
// trip is the same.
TEST(CodecRoundTripOrientation, BottomUpHeaderKeepsMemoryOrder) {
    for (const Depth &depth : kDepths) {
        SCOPED_TRACE(depth.name);
        if (!depth.module()) continue;
        const int32_t width = 100, rows = 9;
        std::vector<uint8_t> strip = make_strip(Content::kSmooth, width, rows, depth.bpp, 3);
        std::vector<uint8_t> info = strip_info(width, rows, depth.bpp);
        std::vector<uint8_t> out(strip.size() * 2 + 64);
        uint32_t length = static_cast<uint32_t>(out.size());
        ASSERT_EQ(depth.module().save(strip.data(), info.data(), out.data(), &length,
                                      depth.option(), 0, depth.format(), 0, 0),
                  ZC_OK);
        std::vector<uint8_t> back(strip.size());
        ASSERT_EQ(depth.module().load(out.data(), length, back.data(), depth.format(), width,
                                      rows, depth.bpp, 0, 0),
                  ZC_OK);
        EXPECT_EQ(back, strip);
    }
}

}  // namespace
}  // namespace z::modules::test
