// Damaged compressed strips: truncated, bit-flipped, scrambled and made-up data must be refused
// without touching the rows, or (for a change that does not alter the decoded rows) give back
// exactly the original rows. Running under the sanitizers shows any read or write out of bounds.
#include <tuple>

#include "codec_fixture.h"

namespace z::modules::test {
namespace {

// The module's own header in front of every compressed strip; any change there is refused.
constexpr size_t kHeaderBytes = 24;

using CorruptParam = std::tuple<Depth, Content>;

class CodecCorruption : public ::testing::TestWithParam<CorruptParam> {
protected:
    static constexpr int32_t kWidth = 1000;

    void SetUp() override {
        const auto &[depth, content] = GetParam();
        ZC_REQUIRE_MODULE(depth);
        depth_ = &depth;
        original_ = make_strip(content, kWidth, rows_, depth.bpp, 99);
        int32_t rc = 0;
        packed_ = compress(depth, original_, kWidth, rows_, &rc);
        ASSERT_EQ(rc, ZC_OK);
        ASSERT_GT(packed_.size(), kHeaderBytes);
    }

    // Loads `data`; returns the result after checking that the rows are either exactly restored
    // (success) or untouched (failure).
    int32_t load_checked(const std::vector<uint8_t> &data, size_t length) {
        std::vector<uint8_t> back(original_.size(), 0xE1);
        int32_t rc = depth_->module().load(data.data(), static_cast<uint32_t>(length),
                                           back.data(), depth_->format(), kWidth, rows_,
                                           depth_->bpp, 0, 0);
        if (rc == ZC_OK) {
            EXPECT_EQ(back, original_) << "success with wrong rows";
        } else {
            EXPECT_LT(rc, 0);
            EXPECT_EQ(back, std::vector<uint8_t>(back.size(), 0xE1)) << "rows written on failure";
        }
        return rc;
    }

    const Depth *depth_ = nullptr;
    int32_t rows_ = 16;
    std::vector<uint8_t> original_;
    std::vector<uint8_t> packed_;
};

TEST_P(CodecCorruption, TruncatedDataIsRefused) {
    const size_t n = packed_.size();
    std::vector<size_t> lengths;
    for (size_t len = 0; len < std::min<size_t>(n, 64); ++len) lengths.push_back(len);
    for (size_t k = 1; k <= 16 && k <= n; ++k) lengths.push_back(n - k);
    for (size_t k = 1; k < 64; ++k) lengths.push_back(n * k / 64);
    for (size_t len : lengths) {
        SCOPED_TRACE("length " + std::to_string(len));
        // A copy of exactly `len` bytes, so reading past the given length faults (length 0 is
        // given with the full buffer, as data() of an empty vector may be null).
        std::vector<uint8_t> cut(packed_.begin(), packed_.begin() + static_cast<ptrdiff_t>(len));
        EXPECT_NE(load_checked(len == 0 ? packed_ : cut, len), ZC_OK);
    }
}

TEST_P(CodecCorruption, FlippedBitsAreRefusedOrHarmless) {
    const size_t n = packed_.size();
    std::vector<size_t> positions;
    for (size_t i = 0; i < std::min(n, kHeaderBytes + 48); ++i) positions.push_back(i);
    for (size_t k = 0; k < 160; ++k) {
        positions.push_back(kHeaderBytes + (n - kHeaderBytes) * k / 160);
    }
    positions.push_back(n - 1);
    int refused = 0, total = 0;
    for (size_t pos : positions) {
        for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(pos) + " ^ " + std::to_string(mask));
            std::vector<uint8_t> bad = packed_;
            bad[pos] ^= mask;
            int32_t rc = load_checked(bad, n);
            if (pos < kHeaderBytes) {
                EXPECT_NE(rc, ZC_OK);
            }
            refused += rc != ZC_OK;
            ++total;
        }
    }
    // Only a rare change (say, of a decoder hint) may leave the rows intact.
    EXPECT_GT(refused * 10, total * 9);
}

TEST_P(CodecCorruption, ScrambledPayloadIsRefused) {
    std::mt19937 rng(7);
    const size_t n = packed_.size();
    // From just after the module header, after the compressor's own header, and mid-stream.
    for (size_t from : {kHeaderBytes, kHeaderBytes + 20, kHeaderBytes + (n - kHeaderBytes) / 2}) {
        if (from >= n) continue;
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("from " + std::to_string(from) + " round " + std::to_string(round));
            std::vector<uint8_t> bad = packed_;
            for (size_t i = from; i < n; ++i) bad[i] = static_cast<uint8_t>(rng());
            EXPECT_NE(load_checked(bad, n), ZC_OK);
        }
    }
}

TEST_P(CodecCorruption, MadeUpDataIsRefused) {
    std::mt19937 rng(11);
    for (size_t len : {size_t{1}, kHeaderBytes - 1, kHeaderBytes, kHeaderBytes + 1, size_t{100},
                       original_.size(), original_.size() + kHeaderBytes}) {
        SCOPED_TRACE("length " + std::to_string(len));
        std::vector<uint8_t> junk(len);
        for (auto &b : junk) b = static_cast<uint8_t>(rng());
        EXPECT_NE(load_checked(junk, len), ZC_OK);
        std::vector<uint8_t> zeros(len, 0);
        EXPECT_NE(load_checked(zeros, len), ZC_OK);
    }
}

std::string corruption_name(const ::testing::TestParamInfo<CorruptParam> &info) {
    const auto &[depth, content] = info.param;
    return std::string(depth.name) + "_" + content_name(content);
}

// Random content is kept uncompressed, so it covers the stored form.
INSTANTIATE_TEST_SUITE_P(AllDepths, CodecCorruption,
                         ::testing::Combine(::testing::ValuesIn(kDepths),
                                            ::testing::Values(Content::kRandom, Content::kSmooth,
                                                              Content::kText)),
                         corruption_name);

}  // namespace
}  // namespace z::modules::test
