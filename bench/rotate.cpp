// Rotation by 30 degrees onto a grown canvas and a 20-degree shear of a 4000 x 3000 24-bit
// picture, side by side with a computer-vision library's affine warp onto the same canvas (when
// installed), one thread each. Counters give megapixels of output per second.
//
// Our cases turn a fresh copy of the picture each iteration (the copy is made outside the timed
// region), so the time includes making the result's storage, as a caller pays it. The peer
// warps into a destination it reuses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "orvakit.h"

#ifdef ORVA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000;
constexpr int32_t kAngle = 3000, kShear = 2000;  // hundredths of a degree

struct Source {
    BitmapHandle bm{};
    Source() {
        Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, kWidth, kHeight, 24, 1,
                       nullptr, 1, nullptr, 0);
        std::mt19937 rng(11);
        std::vector<uint8_t> row(bm.BytesPerLine);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (auto &b : row) b = static_cast<uint8_t>(rng());
            Z_PutBitmapRow(&bm, row.data(), y, bm.BytesPerLine);
        }
    }
    ~Source() { Z_FreeBitmap(&bm); }
};

Source &source() {
    static Source s;
    return s;
}

void set_rate(benchmark::State &state, int64_t out_pixels) {
    state.counters["Mpx/s"] = benchmark::Counter(double(out_pixels) * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// Our turn (angle > 0) or shear (angle < 0 selects the shear by -angle).
void BM_Ours(benchmark::State &state, uint32_t flags, bool shear) {
    int64_t out = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BitmapHandle work{};
        Z_CopyBitmap(&work, &source().bm, Z_BITMAPHANDLE_SIZE);
        state.ResumeTiming();
        const Z_STATUS s = shear ? Z_ShearBitmap(&work, kShear, 1, 0)
                                 : Z_RotateBitmap(&work, kAngle, Z_ROTATE_GROW | flags, 0);
        state.PauseTiming();
        if (s != Z_SUCCESS) state.SkipWithError("the operation failed");
        out = int64_t{work.Width} * work.Height;
        Z_FreeBitmap(&work);
        state.ResumeTiming();
    }
    set_rate(state, out);
}

#ifdef ORVA_HAVE_OPENCV
// The same canvas as ours: the turned picture's bounding box, centre to centre.
void BM_Peer(benchmark::State &state, int interpolation, bool shear) {
    cv::setNumThreads(1);
    cv::Mat src(kHeight, kWidth, CV_8UC3);
    cv::randu(src, 0, 255);
    cv::Mat m;
    cv::Size size;
    if (shear) {
        const double k = std::tan(kShear / 100.0 * CV_PI / 180.0);
        const int added = int(kHeight * k);
        size = cv::Size(kWidth + added, kHeight);
        // Row y moves right by (H - 1 - y) * k.
        m = (cv::Mat_<double>(2, 3) << 1, -k, (kHeight - 1) * k, 0, 1, 0);
    } else {
        const double a = kAngle / 100.0 * CV_PI / 180.0;
        const double w = kWidth * std::cos(a) + kHeight * std::sin(a);
        const double h = kWidth * std::sin(a) + kHeight * std::cos(a);
        size = cv::Size(int(w + 0.6), int(h + 0.6));
        m = cv::getRotationMatrix2D(cv::Point2f(kWidth / 2.0f, kHeight / 2.0f), -kAngle / 100.0, 1);
        m.at<double>(0, 2) += size.width / 2.0 - kWidth / 2.0;
        m.at<double>(1, 2) += size.height / 2.0 - kHeight / 2.0;
    }
    cv::Mat dst(size, CV_8UC3);
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, size, interpolation, cv::BORDER_CONSTANT, cv::Scalar());
        benchmark::ClobberMemory();
    }
    set_rate(state, int64_t{size.width} * size.height);
}
#endif

void register_all() {
    auto add = [](const char *name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("rotate30_nearest/orvakit", [](benchmark::State &s) { BM_Ours(s, 0, false); });
    add("rotate30_linear/orvakit", [](benchmark::State &s) { BM_Ours(s, Z_ROTATE_LINEAR, false); });
    add("rotate30_cubic/orvakit", [](benchmark::State &s) { BM_Ours(s, Z_ROTATE_CUBIC, false); });
    add("shear20/orvakit", [](benchmark::State &s) { BM_Ours(s, 0, true); });
#ifdef ORVA_HAVE_OPENCV
    add("rotate30_nearest/opencv",
        [](benchmark::State &s) { BM_Peer(s, cv::INTER_NEAREST, false); });
    add("rotate30_linear/opencv", [](benchmark::State &s) { BM_Peer(s, cv::INTER_LINEAR, false); });
    add("rotate30_cubic/opencv", [](benchmark::State &s) { BM_Peer(s, cv::INTER_CUBIC, false); });
    add("shear20/opencv", [](benchmark::State &s) { BM_Peer(s, cv::INTER_NEAREST, true); });
#endif
}

}  // namespace

int main(int argc, char **argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
