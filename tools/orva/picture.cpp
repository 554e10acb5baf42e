// Owning bitmaps, the sample picture, input and output helpers and the progress bar.
#include "picture.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <vector>

#include "cli.h"

namespace orva {

// Manages bitmap ownership, paints the sample picture, and wraps file input, output and progress
// with error messages. A Picture frees its record only while it is marked live, so code that
// allocates into get() must call adopt() once that succeeds. Ctrl-C sets a flag, which the
// progress callback turns into a stop status for the running library operation.
void Picture::reset() {
    if (live_) Z_FreeBitmap(&bm_);
    bm_ = BitmapHandle{};
    live_ = false;
}

void Picture::take(Picture &other) {
    // This frees the current bitmap first, so `other` must be a different object; passing the
    // picture itself would discard its bitmap.
    reset();
    bm_ = other.bm_;
    live_ = other.live_;
    // Emptying the source leaves one owner, so the storage is not freed twice.
    other.bm_ = BitmapHandle{};
    other.live_ = false;
}

namespace {

// One row of the sample: sky gradient, a sun, hills, a checkered field, a strip of text-like marks
// and, at the bottom, fine lines one and two pixels apart.
void sample_row(std::vector<uint8_t> &row, int32_t y, int32_t w, int32_t h) {
    for (int32_t x = 0; x < w; ++x) {
        double r, g, b;
        // For h = 480 the hill line is 264 plus or minus at most 45, so it stays between rows 219
        // and 309.
        const double hill = h * 0.55 + 30.0 * std::sin(x * 0.02) + 15.0 * std::sin(x * 0.071);
        const double dx = x - w * 0.72, dy = y - h * 0.22;
        // Tested before the sky so that the disc covers it. At 640 x 480 the centre is (460.8,
        // 105.6) and the radius 43.2.
        if (dx * dx + dy * dy < (h * 0.09) * (h * 0.09)) {
            r = 255, g = 220, b = 60;
        } else if (y < hill) {
            // Here y is below hill and not negative, so hill is above zero and t runs from 0 to
            // just under 1.
            const double t = static_cast<double>(y) / hill;
            r = 70 + 110 * t, g = 130 + 90 * t, b = 230 - 20 * t;
        } else if (y < h * 0.85) {
            const bool check = ((x / 24) + (y / 12)) % 2 == 0;
            r = check ? 60 : 40, g = check ? 160 : 120, b = 50;
        } else if (y < h * 0.95) {
            const bool mark =
                (x % 9 < 6) && ((x / 9) % 7 != 3) && (y % 16 < 10) && x > 16 && x < w - 16;
            r = g = b = mark ? 20 : 245;
        } else {
            // The left half repeats every 2 pixels, black then white; the right half every 3, one
            // black and two white.
            const bool line = x < w / 2 ? x % 2 == 0 : x % 3 == 0;
            r = g = b = line ? 0 : 255;
        }
        // Blue goes first to match the Z_ORDER_BGR bitmap that make_sample creates.
        row[3 * x + 0] = static_cast<uint8_t>(b);
        row[3 * x + 1] = static_cast<uint8_t>(g);
        row[3 * x + 2] = static_cast<uint8_t>(r);
    }
}

// A signal handler may safely write this type; volatile makes the polling code read it afresh.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) {
    g_interrupted = 1;
    std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the tool at once
}

}  // namespace

int32_t make_sample(Picture &out, int32_t width, int32_t height) {
    out.reset();
    const Z_STATUS s =
        Z_CreateBitmap(out.get(), Z_BITMAPHANDLE_SIZE, Z_MEM_CONVENTIONAL, width, height, 24,
                       Z_ORDER_BGR, nullptr, Z_VIEW_TOP_LEFT, nullptr, 0);
    if (s != Z_SUCCESS) return s;
    // Adopted before the rows are drawn, so a failed write below leaves a bitmap that `out` still
    // frees.
    out.adopt();
    std::vector<uint8_t> row(out->BytesPerLine);
    for (int32_t y = 0; y < height; ++y) {
        sample_row(row, y, width, height);
        const Z_STATUS put = Z_PutBitmapRow(out.get(), row.data(), y, out->BytesPerLine);
        // A successful put returns a byte count, so only a negative value is passed on as an
        // error.
        if (put < 0) return put;
    }
    return Z_SUCCESS;
}

bool open_input(const std::string &path, Picture &out) {
    if (path.empty()) {
        const int32_t s = make_sample(out);
        if (s != Z_SUCCESS) fail("sample picture", s);
        return s == Z_SUCCESS;
    }
    std::string detail;
    const int32_t s = load_picture(path, out, &detail);
    if (s != Z_SUCCESS) {
        fail(detail.empty() ? path : path + " (" + detail + ")", s);
        return false;
    }
    return true;
}

bool write_output(BitmapHandle &bm, const std::string &path) {
    std::string detail;
    const int32_t s = save_picture(bm, path, &detail);
    if (s != Z_SUCCESS) {
        fail(detail.empty() ? path : path + " (" + detail + ")", s);
        return false;
    }
    if (!quiet()) {
        // A 640 x 480 bitmap stored with such a perspective is reported as 480x640.
        const bool transposed = bm.ViewPerspective >= Z_VIEW_LEFT_TOP;  // as displayed
        std::printf("wrote %s (%dx%d, %d bpp)\n", path.c_str(), transposed ? bm.Height : bm.Width,
                    transposed ? bm.Width : bm.Height, bm.BitsPerPixel);
    }
    return true;
}

void install_interrupt_handler() {
    std::signal(SIGINT, on_interrupt);
}

bool interrupted() {
    return g_interrupted != 0;
}

ProgressBar::ProgressBar(const char *label)
    : label_(label), draw_(!quiet() && ::isatty(STDERR_FILENO) == 1) {
    // The previous callback and its data are kept for the destructor, so nested bars must end in
    // reverse order. The library holds `this`, which is why the object cannot be copied.
    Z_SetStatusCallBack(callback, this, &old_, &old_data_);
}

ProgressBar::~ProgressBar() {
    Z_SetStatusCallBack(old_, old_data_, nullptr, nullptr);
    if (draw_ && shown_ >= 0) std::fprintf(stderr, "\r\033[K");
}

Z_STATUS ProgressBar::callback(int32_t percent, void *user_data) {
    auto *bar = static_cast<ProgressBar *>(user_data);
    // Checked before any drawing, so Ctrl-C also works when the bar is hidden.
    if (g_interrupted != 0) return kStopped;
    if (bar->draw_ && percent != bar->shown_) {
        const int32_t p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
        // Integer division rounds down: 50 gives 15 marks and 99 gives 29, so the bar fills only
        // at 100.
        const int32_t filled = p * 30 / 100;
        std::fprintf(stderr, "\r%-10s [%.*s%*s] %3d%%", bar->label_, static_cast<int>(filled),
                     "##############################", static_cast<int>(30 - filled), "", p);
        std::fflush(stderr);
        bar->shown_ = percent;
    }
    return Z_SUCCESS;
}

}  // namespace orva
