// orva demo: a tour of the library's families on one picture, each result written as a file.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "cli.h"
#include "commands.h"
#include "picture.h"

namespace orva {
namespace {

// Takes one input picture through a series of library operations, timing each and writing most
// results into an output folder. run_demo loads the picture, brings it to 24-bit BGR and gives the
// operations copies that they can change in place. Each operation is a lambda handed to
// Tour::step, which measures it, saves the bitmap and records a failure in ok_. That flag is never
// set back to true: later steps still run, and the exit code is taken from it at the end.
class Tour {
public:
    Tour(std::string folder, std::string ext) : folder_(std::move(folder)), ext_(std::move(ext)) {}

    // Times `call` under the progress bar; on success writes `bm` as `name` (unless empty) and
    // prints one line. Returns false (after the failure message) when the step failed.
    template <typename Call>
    bool step(const char *what, const char *name, BitmapHandle *bm, Call call) {
        const auto start = std::chrono::steady_clock::now();
        Z_STATUS s;
        {
            // The inner scope destroys the bar before the failure message or the result line is
            // printed. The clock is read after the scope, so the time includes the bar's own
            // set-up and teardown but not the saving below.
            ProgressBar bar("demo");
            s = call();
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (s != Z_SUCCESS) {
            fail(what, s);
            ok_ = false;
            return false;
        }
        std::string file = "-";
        // An empty name times the step without writing a file, and the result line then shows "-".
        // The name must not be null, as its first character is read.
        if (name[0] != 0) {
            file = folder_ + "/" + name + ext_;
            std::string detail;
            const int32_t w = save_picture(*bm, file, &detail);
            if (w != Z_SUCCESS) {
                fail(detail.empty() ? file : file + " (" + detail + ")", w);
                ok_ = false;
                return false;
            }
        }
        if (!quiet()) {
            std::printf("  %-46s %9.1f ms  %4dx%-4d %2d bpp  %s\n", what, ms, bm->Width, bm->Height,
                        bm->BitsPerPixel, file.c_str());
        }
        return true;
    }

    bool ok() const { return ok_; }

private:
    std::string folder_;
    std::string ext_;
    bool ok_ = true;
};

// Calls adopt after a successful copy and not otherwise; on failure the caller gets the library's
// status and out is left unadopted.
Z_STATUS copy_of(Picture &out, Picture &from) {
    const Z_STATUS s = Z_CopyBitmap(out.get(), from.get(), Z_BITMAPHANDLE_SIZE);
    if (s == Z_SUCCESS) out.adopt();
    return s;
}

}  // namespace

int run_demo(const std::vector<std::string> &args) {
    Options opts(kDemo, args, {}, {"--out"}, 1);
    if (opts.stop()) return opts.exit_code();
    const std::string folder = opts.value("--out", "orva-demo");
    std::string error;
    if (!ensure_folder(folder, &error)) return fail(error);
    const std::string ext = format_available(Format::Png) ? ".png" : ".bmp";

    Picture pic;
    const std::string input = opts.positional().empty() ? "" : opts.positional()[0];
    // The total starts before the picture is opened, so unlike the step times it covers reading
    // the input and writing the files.
    const auto start = std::chrono::steady_clock::now();
    if (!open_input(input, pic)) return kExitFailure;
    if (!quiet()) {
        std::printf("orva demo on %s (%dx%d, %d bpp), writing into %s/\n",
                    input.empty() ? "the built-in sample picture" : input.c_str(), pic->Width,
                    pic->Height, pic->BitsPerPixel, folder.c_str());
    }
    Tour tour(folder, ext);
    // The call does nothing, so this step just saves the input. It is the one step whose failure
    // makes run_demo return at once; the others are recorded in ok_.
    if (!tour.step("picture as read", "picture", pic.get(), [] { return Z_SUCCESS; })) {
        return kExitFailure;
    }
    // Everything below works on 24-bit colour.
    if (pic->BitsPerPixel != 24 || pic->Order != Z_ORDER_BGR) {
        // pic is both source and target, so this has to come before the copies below are taken.
        tour.step("to 24-bit colour", "", pic.get(), [&] {
            return Z_ColorResBitmap(pic.get(), pic.get(), Z_BITMAPHANDLE_SIZE, 24,
                                    Z_COLORRES_ORDER_BGR, nullptr, nullptr, 0, nullptr, nullptr);
        });
    }

    Picture rotated, small, large, pal256, pal16, page, turned, combined, warped;
    if (copy_of(rotated, pic) == Z_SUCCESS) {
        tour.step("rotate 12.5 degrees, grown, linear", "rotated", rotated.get(), [&] {
            // The angle is in hundredths of a degree: 1250 is the 12.5 degrees of the label.
            return Z_RotateBitmap(rotated.get(), 1250, Z_ROTATE_GROW | Z_ROTATE_LINEAR, 0xFFFFFF);
        });
    }
    if (copy_of(small, pic) == Z_SUCCESS) {
        tour.step("resize to 50%, averaging", "half", small.get(), [&] {
            // Adding one before halving rounds up: a width of 5 gives 3, and a width of 1 stays 1
            // instead of becoming 0.
            return Z_SizeBitmap(small.get(), (small->Width + 1) / 2, 0, Z_SIZE_AVERAGE);
        });
    }
    // Takes a quarter of the width and height from the left edge, starting three quarters down.
    // For 640x480 that is 160x120 at (0, 360), and the resize then brings the width back to 640.
    if (Z_CopyBitmapRect(large.get(), pic.get(), Z_BITMAPHANDLE_SIZE, 0, pic->Height * 3 / 4,
                         pic->Width / 4, pic->Height / 4) == Z_SUCCESS) {
        large.adopt();
        tour.step("a corner resized 4x, cubic spline", "corner-4x", large.get(),
                  [&] { return Z_SizeBitmap(large.get(), large->Width * 4, 0, Z_SIZE_SPLINE); });
    }
    if (copy_of(pal256, pic) == Z_SUCCESS) {
        tour.step("optimized 256-colour palette, Floyd-Steinberg", "palette256", pal256.get(), [&] {
            return Z_ColorResBitmap(pal256.get(), pal256.get(), Z_BITMAPHANDLE_SIZE, 8,
                                    Z_COLORRES_OPTIMIZED_PALETTE |
                                        (Z_DITHER_FLOYD_STEINBERG << Z_COLORRES_DITHER_SHIFT),
                                    nullptr, nullptr, 256, nullptr, nullptr);
        });
    }
    if (copy_of(pal16, pic) == Z_SUCCESS) {
        tour.step("optimized 16-colour palette, Stucki", "palette16", pal16.get(), [&] {
            return Z_ColorResBitmap(
                pal16.get(), pal16.get(), Z_BITMAPHANDLE_SIZE, 4,
                Z_COLORRES_OPTIMIZED_PALETTE | (Z_DITHER_STUCKI << Z_COLORRES_DITHER_SHIFT),
                nullptr, nullptr, 16, nullptr, nullptr);
        });
    }
    // A 1-bit page: gray levels, black and white by the nearest level, run-length compression,
    // a quarter turn of the compressed page.
    if (copy_of(page, pic) == Z_SUCCESS &&
        tour.step("8-bit gray levels", "gray", page.get(),
                  [&] { return Z_GrayScaleBitmap(page.get(), 8); }) &&
        tour.step("1-bit page, nearest of black and white", "page-1bit", page.get(), [&] {
            return Z_ColorResBitmap(
                page.get(), page.get(), Z_BITMAPHANDLE_SIZE, 1,
                Z_COLORRES_FIXED_PALETTE | (Z_DITHER_NONE << Z_COLORRES_DITHER_SHIFT), nullptr,
                nullptr, 2, nullptr, nullptr);
        })) {
        // Size is refreshed before it is read, here and again after compression, so that the two
        // printed byte counts describe the same page in its two forms.
        Z_UpdateBitmapSize(page.get());
        const uint32_t plain = page->Size;
        if (tour.step("run-length compressed", "", page.get(),
                      [&] { return Z_ChangeBitmapCompression(page.get(), 1); })) {
            Z_UpdateBitmapSize(page.get());
            if (!quiet()) {
                std::printf("  %-46s %" PRIu32 " bytes stored instead of %" PRIu32 "\n", "",
                            page->Size, plain);
            }
            if (copy_of(turned, page) == Z_SUCCESS) {
                tour.step("compressed page turned a quarter clockwise", "page-turned", turned.get(),
                          [&] { return Z_RotateBitmap90(turned.get(), 1, 0, 100); });
            }
        }
    }
    if (copy_of(combined, pic) == Z_SUCCESS && small.live()) {
        tour.step("half-size picture averaged into the picture", "combined", combined.get(), [&] {
            return Z_CombineBitmap(combined.get(), combined->Width / 4, combined->Height / 4,
                                   small->Width, small->Height, small.get(), 0, 0, Z_CB_OP_AVERAGE);
        });
    }
    if (copy_of(warped, pic) == Z_SUCCESS && small.live()) {
        const int32_t w = warped->Width, h = warped->Height;
        // Four corners as x, y pairs, clockwise from the top left. For 640x480 they are (192, 96),
        // (448, 96), (576, 384) and (64, 384), so the lower edge is twice as long as the upper.
        const int32_t points[8] = {w * 3 / 10, h / 5,     w * 7 / 10, h / 5,
                                   w * 9 / 10, h * 4 / 5, w / 10,     h * 4 / 5};
        tour.step("half-size picture warped onto a trapezoid", "warped", warped.get(), [&] {
            return Z_CombineBitmapWarp(warped.get(), points, small.get(), 0, 0, small->Width,
                                       small->Height, 1);
        });
    }
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!quiet()) {
        std::printf("%s in %.0f ms; pictures in %s/\n", tour.ok() ? "done" : "done with failures",
                    total, folder.c_str());
    }
    return tour.ok() ? kExitOk : kExitFailure;
}

}  // namespace orva
