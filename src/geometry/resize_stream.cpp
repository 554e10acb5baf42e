// Row-streaming resize: pieces of rows of a resized picture, without the resized bitmap.
//
//   start     layout, output depth and dithering choice, steps, buffers
//   across    the source window of a request, its conversion and the line kernel
//   down      mean of rows (shrinking height), kept rows and interpolation (growing height)
//   output    dithering or conversion into the caller's buffer
//   exports   Z_StartResizeBitmap, Z_GetResizedRowCol, Z_StopResizeBitmap
//
// A request reads only the source columns its pixels need (plus the margins of the
// interpolating kernels). Resized pieces of up to four source rows are kept while requests keep
// the same columns, so consecutive rows of a growing height read at most one new source row.
#include "geometry/resize_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "geometry/linear_rows.h"
#include "geometry/resize_rows.h"
#include "geometry/scanline_resize.h"
#include "orvakit/analysis.h"
#include "orvakit/color.h"
#include "orvakit/platform.h"
#include "orvakit/reduce.h"
#include "orvakit/store.h"
#include "platform/checked.h"
#include "rows/row_access.h"
#include "store/record.h"

namespace z::geometry {
namespace {

using Ctx = ResizeBitmapContext;

// Has the signature of the caller's read callback, so the context holds one function pointer in
// either case. read_window also compares against this address to learn whether it may bypass
// reading altogether.
Z_STATUS default_read(BitmapHandle *bm, void *buffer, int32_t row, int32_t col, uint32_t count,
                      void *) {
    const int32_t got = rows::get_row(bm, buffer, row, col, count, true);
    if (got < 0) return got;
    return static_cast<uint32_t>(got) == count ? Z_SUCCESS : Z_ERR_FILE_READ;
}

// Bytes of one working pixel, used for buffer sizes and offsets: three 16-bit channels give 6.
int32_t pixel_bytes(const StreamLayout &l) {
    return l.channels * l.value_bytes;
}

// ---- Start ------------------------------------------------------------------------------------

StreamLayout choose_layout(const BitmapHandle &bm, uint32_t flags) {
    const bool is_signed = (bm.Flags & Z_FLAG_SIGNED) != 0;
    const int32_t bpp = bm.BitsPerPixel;
    if (bm.Order == Z_ORDER_GRAY && (bpp == 12 || bpp == 16)) {
        // A lookup table counts only when it has entries and either the bitmap or the request asks
        // for it. The samples are then filtered as the colours they map to, not as raw values.
        const bool lut = bm.Lut != nullptr && bm.LutLength > 0 &&
                         ((bm.Flags & Z_FLAG_USE_LUT) || (flags & Z_RESIZE_USE_LUT));
        if (lut) return {24, Z_ORDER_BGR, 3, 1, false, false, true};
        return {16, Z_ORDER_GRAY, 1, 2, is_signed, true, false};
    }
    // Any gray palette qualifies here, including one that is reversed or shorter than 256 entries;
    // read_window converts indices to gray levels unless they are the same already.
    if (bpp <= 8 && Z_IsGrayScaleBitmap(&bm) > 0) {
        return {Z_BPP_GRAY8, Z_ORDER_BGR, 1, 1, false, true, false};
    }
    if (bpp == 32) return {32, bm.Order, 4, 1, false, false, false};
    if (bpp == 48 || bpp == 64) {
        return {bpp, bm.Order, bpp / 16, 2, is_signed, false, false};
    }
    return {24, Z_ORDER_BGR, 3, 1, false, false, false};
}

// The depths whose pixels can be produced by plain conversion. For 8 bits prepare_output also
// demands a gray ramp or gray output.
bool deep_depth(int32_t d) {
    return d == 8 || d == 12 || d == 16 || d == 24 || d == 32 || d == 48 || d == 64;
}

// Chooses the output conversion and starts the dithering when the output needs it.
Status prepare_output(Ctx &c, const PaletteEntry *palette, uint32_t count, uint32_t flags) {
    const BitmapHandle &bm = *c.source;
    c.target_palette.assign(256, PaletteEntry{});
    bool ramp;
    if (palette != nullptr) {
        // A count of 0 stands for 256 entries, so the caller's palette must then really have that
        // many. With a smaller count the remaining entries stay zero.
        const uint32_t n = count == 0 ? 256 : std::min<uint32_t>(count, 256);
        std::copy(palette, palette + n, c.target_palette.begin());
        c.target_colors = n;
        // The count is tested first so that a short palette is never examined as if it had 256
        // entries.
        ramp = (count == 0 || count == 256) &&
               Z_IsGrayScalePalette(palette, 256) == Z_PALETTE_GRAY_FROM_BLACK;
    } else {
        Z_GetBitmapPaletteEntries(&bm, 0, 256, c.target_palette.data());
        c.target_colors = std::clamp<uint32_t>(bm.Colors, 1, 256);
        ramp = Z_IsGrayScaleBitmap(&bm) == Z_PALETTE_GRAY_FROM_BLACK;
    }
    const int32_t d = c.out_bpp;
    const bool gray_out = c.out_order == Z_ORDER_GRAY;
    // On a ramp from black, or for gray output, an 8-bit index is the gray level itself, so
    // conversion to gray is enough and no palette search is needed.
    c.convert_bpp = d == 8 && (ramp || gray_out) ? Z_BPP_GRAY8 : d;
    // Colour output below 8 bits, of a depth outside deep_depth, or of 8 bits with a palette that
    // is no ramp has too few colours for plain conversion and is dithered. Gray output never is.
    c.dithering = !gray_out && (d < 8 || !deep_depth(d) || (d == 8 && !ramp));
    if (!c.dithering) return Z_SUCCESS;
    BitmapHandle &w = c.work;
    // The work record describes the lines that will be fed to the dithering, not the source: its
    // depth and order are those of the working layout.
    w = BitmapHandle{};
    w.StructSize = Z_BITMAPHANDLE_SIZE;
    w.Width = c.wd;
    w.Height = c.hd;
    w.BitsPerPixel = c.layout.bits == Z_BPP_GRAY8 ? 8 : c.layout.bits;
    w.BytesPerLine = row_bytes(c.wd, w.BitsPerPixel);
    w.Order = c.layout.gray && c.layout.bits == 16 ? Z_ORDER_GRAY : c.layout.order;
    w.ViewPerspective = Z_VIEW_TOP_LEFT;
    // The dithering method travels in bits 16 to 23 of the flags: 0x00030000 selects method 3.
    w.DitheringMethod = (flags >> 16) & 0xFFu;
    // Gray working lines are described as 8-bit palette pixels, so the record needs a gray palette
    // of its own. The context owns it and release() frees it.
    if (c.layout.bits == Z_BPP_GRAY8) {
        c.work_palette = Z_CreateGrayPalette(8);
        if (c.work_palette == nullptr) return Z_ERR_NO_MEMORY;
        w.Palette = c.work_palette;
        w.Colors = 256;
    }
    const Status s = Z_StartDitheringExt(&w, c.target_palette.data(), c.target_colors,
                                         static_cast<uint32_t>(d), nullptr);
    if (s != Z_SUCCESS) {
        // The flag was set before the attempt. Clearing it keeps release() from stopping a
        // dithering that did not start.
        c.dithering = false;
        return s;
    }
    return Z_SUCCESS;
}

// Frees what the context owns but does not unlock the source, because it also serves failures in
// start() that come before the lock. stop() unlocks before calling it.
void release(Ctx *c) {
    if (c == nullptr) return;
    if (c->dithering) Z_StopDithering(&c->work);
    if (c->work_palette != nullptr) Z_OsFree(c->work_palette);
    delete c;
}

struct CtxDeleter {
    void operator()(Ctx *c) const { release(c); }
};

// Checks the request, fills a new context and hands it over through `out`, which stays null on any
// failure. The source bitmap is referenced, not copied, so it must live until stop().
Status start(BitmapHandle *bm, int32_t wd, int32_t hd, int32_t new_bpp, const PaletteEntry *palette,
             uint32_t count, uint32_t flags, Z_RESIZEREADCALLBACK read, void *user, Ctx **out) {
    if (out == nullptr) return Z_ERR_INVALID_PARAMETER;
    *out = nullptr;
    if (Status s = store::check_allocated(bm, Z_ERR_NO_BITMAP); s != Z_SUCCESS) return s;
    if (bm->Width <= 0 || bm->Height <= 0) return Z_ERR_INVALID_PARAMETER;
    // The size pair is passed by address and may be changed here, so every use of `wd` and `hd`
    // has to come after this call.
    if (!complete_size_pair(bm->Width, bm->Height, &wd, &hd)) return Z_ERR_INVALID_PARAMETER;
    // A depth below 1 means the source's own depth. From here on the output depth is at least 1,
    // which the divisions in get_row_col rely on.
    const int32_t d = new_bpp < 1 ? bm->BitsPerPixel : new_bpp;
    if (d > 64) return Z_ERR_INVALID_PARAMETER;
    // The widest row the context holds: the output row or a 64-bit working row.
    if (Status s = store::check_geometry(std::max(wd, bm->Width), 1, 64); s != Z_SUCCESS) return s;

    // Until the final release() this pointer owns the context, so each early return below also
    // frees what has been set up so far.
    std::unique_ptr<Ctx, CtxDeleter> c(new Ctx{});
    c->StructSize = kResizeContextSize;
    // No request has a negative column, so the first one cannot match and builds its plan.
    c->plan_col = -1;
    c->source = bm;
    c->ws = bm->Width;
    c->hs = bm->Height;
    c->wd = wd;
    c->hd = hd;
    c->src_bpp = bm->BitsPerPixel;
    c->src_order = bm->Order;
    c->out_bpp = d;
    // When both order flags are given BGR wins, and without either the output is RGB. In the same
    // way Spline wins over Linear below.
    c->out_order = (flags & Z_RESIZE_ORDER_BGR)    ? Z_ORDER_BGR
                   : (flags & Z_RESIZE_ORDER_GRAY) ? Z_ORDER_GRAY
                                                   : Z_ORDER_RGB;
    c->method = (flags & Z_RESIZE_SPLINE)   ? StreamMethod::Spline
                : (flags & Z_RESIZE_LINEAR) ? StreamMethod::Linear
                                            : StreamMethod::Nearest;
    // A spline serves only growing directions. When neither side grows the averaging path does all
    // the work; when just one grows the method stays Spline and the other direction still
    // averages.
    if (c->method == StreamMethod::Spline && wd <= c->ws && hd <= c->hs) {
        c->method = StreamMethod::Linear;
    }
    c->layout = choose_layout(*bm, flags);
    c->read = read != nullptr ? read : default_read;
    c->user = user;
    const bool use_lut = (bm->Flags & Z_FLAG_USE_LUT) != 0;
    // The sample window used when gray values are converted, fixed at the start: the display
    // window if the bitmap uses its lookup table, otherwise the range recorded for its data.
    c->low_bit = use_lut ? bm->LowBit : bm->DataLowBit;
    c->high_bit = use_lut ? bm->HighBit : bm->DataHighBit;
    if (bm->BitsPerPixel <= 8) {
        c->src_palette.assign(256, PaletteEntry{});
        Z_GetBitmapPaletteEntries(bm, 0, 256, c->src_palette.data());
    }

    int32_t hs_v = c->hs, hd_v = hd;
    // The spline steps from first row to last row, so both heights lose one. Going from 7 rows to
    // 2 gives 6 / 1, thus qv 6 and rv 0, where the other methods get 3 and 1. The test for more
    // than one row avoids a division by zero.
    if (c->method == StreamMethod::Spline && std::min(hs_v, hd_v) > 1) {
        --hs_v;
        --hd_v;
    }
    // Quotient and remainder are always larger height over smaller: destination rows per source
    // row when growing, source rows per destination row when shrinking.
    c->qv = hd >= c->hs ? hd_v / hs_v : hs_v / hd_v;
    c->rv = hd >= c->hs ? hd_v % hs_v : hs_v % hd_v;
    // Source pixels per destination pixel, used by the spline: growing from 100 to 400 columns
    // gives 0.25.
    c->hstep = float(c->ws) / float(wd);
    c->vstep = float(c->hs) / float(hd);

    // Whole bytes per source pixel, rounded up: 12 bits give 19 / 8 = 2 and anything up to 8 bits
    // gives 1. The window is converted in place, so it is sized for the larger of source and
    // working pixel.
    const size_t src_px = static_cast<size_t>(std::max(8, c->src_bpp) + 7) / 8;
    const size_t work_px = static_cast<size_t>(pixel_bytes(c->layout));
    c->window.assign(static_cast<size_t>(c->ws) * std::max(src_px, work_px) + 16, 0);
    c->piece.assign(static_cast<size_t>(wd) * work_px + 16, 0);
    // Eight bytes per pixel cover the deepest output of 64 bits, since conversion to the output
    // depth also happens in place.
    c->staging.assign(static_cast<size_t>(wd) * 8 + 16, 0);
    c->sums.assign(static_cast<size_t>(wd) * c->layout.channels, 0);
    if (Status s = prepare_output(*c, palette, count, flags); s != Z_SUCCESS) return s;
    // The lock comes last, after everything that can fail, so no error path has to undo it. The
    // returned state is kept for the matching unlock in stop().
    c->lock_state = Z_LockBitmap(bm);
    *out = c.release();
    return Z_SUCCESS;
}

// ---- Across -----------------------------------------------------------------------------------

// Columns are read from a byte boundary of the source depth.
int32_t round_to_byte(int32_t col, int32_t bpp) {
    if (bpp >= 8 && bpp != 12) return col;
    // The smallest number of pixels that fills whole bytes: two of 12 bits take 3 bytes, four of 6
    // bits take 3, two of 4 bits take 1. Column 5 of a 12-bit row therefore starts at 4, and
    // column 13 of a 1-bit row at 8.
    const int32_t per = bpp == 12 ? 2 : (bpp == 2 || bpp == 6) ? 4 : bpp == 4 ? 2 : 8;
    return col - col % per;
}

// Whether the source's pixels are the working values already.
bool raw_layout(const Ctx &c) {
    const StreamLayout &l = c.layout;
    if (l.through_lut) return false;
    if (l.gray && l.bits == 16) return c.src_bpp == 16;
    if (l.bits == 24) return c.src_bpp == 24 && c.src_order == Z_ORDER_BGR;
    return l.bits == 32 || l.bits == 48 || l.bits == 64;
}

// Reads source columns first .. end - 1 of `row` and converts them to working values; returns
// the first column the window holds and where its values are.
Status read_window(Ctx &c, int32_t row, int32_t first, int32_t end, int32_t *out_first,
                   const uint8_t **out_values) {
    // The window may begin left of the requested column, so callers must use the returned first
    // column when they index the values.
    const int32_t from = round_to_byte(first, c.src_bpp);
    const int32_t cols = end - from;
    *out_first = from;
    *out_values = c.window.data();
    // Rows of one memory block are read where they lie when nothing is to be converted.
    if (c.read == default_read && raw_layout(c) && row >= 0 && row < c.hs) {
        // Allowed only with the built-in reader: a caller's callback may supply other pixels than
        // the bitmap's memory holds and must be asked for every window.
        if (const uint8_t *rows = linear_rows(*c.source); rows != nullptr) {
            *out_values = rows + static_cast<size_t>(row) * c.source->BytesPerLine +
                          static_cast<size_t>(from) * (c.src_bpp / 8);
            return Z_SUCCESS;
        }
    }
    // Rounded up to whole bytes: 5 columns of 12 bits are 60 bits and need 8 bytes.
    const auto bytes = static_cast<uint32_t>((int64_t{cols} * c.src_bpp + 7) / 8);
    if (Status s = c.read(c.source, c.window.data(), row, from, bytes, c.user); s != Z_SUCCESS) {
        return s;
    }
    const StreamLayout &l = c.layout;
    const PaletteEntry *pal = c.src_palette.empty() ? nullptr : c.src_palette.data();
    Status s = Z_SUCCESS;
    // This case has to come first, since its layout is also 24 bits deep and would otherwise be
    // converted without the lookup table.
    if (l.through_lut) {
        s = Z_ConvertBufferExt(c.window.data(), cols, c.src_bpp, 24, Z_ORDER_GRAY, Z_ORDER_BGR,
                               c.source->Lut, nullptr, Z_CONVERT_SRC_USE_BITS, c.low_bit,
                               c.high_bit);
    } else if (l.gray && l.bits == 16) {
        // Samples of 12 bits are widened here; 16-bit samples are in working form already.
        if (c.src_bpp == 12) {
            s = Z_ConvertBufferExt(c.window.data(), cols, 12, 16, Z_ORDER_GRAY, Z_ORDER_GRAY,
                                   nullptr, nullptr, 0, 0, -1);
        }
    } else if (l.bits == Z_BPP_GRAY8) {
        // Only on a full 256-entry ramp from black does the stored byte equal its gray level.
        // Reversed or shorter gray palettes go through the palette.
        const bool ramp8 = c.src_bpp == 8 && c.source->Colors == 256 &&
                           Z_IsGrayScaleBitmap(c.source) == Z_PALETTE_GRAY_FROM_BLACK;
        if (!ramp8) {
            s = Z_ConvertBufferExt(c.window.data(), cols, c.src_bpp, Z_BPP_GRAY8, Z_ORDER_BGR,
                                   Z_ORDER_BGR, pal, nullptr, 0, 0, -1);
        }
    } else if (l.bits == 24 && !(c.src_bpp == 24 && c.src_order == Z_ORDER_BGR)) {
        s = Z_ConvertBufferExt(c.window.data(), cols, c.src_bpp, 24,
                               static_cast<int32_t>(c.src_order), Z_ORDER_BGR, pal, nullptr, 0, 0,
                               -1);
    }
    return s;
}

// Produces destination pixels x0 .. x0 + n - 1 of one source row. It first works out the source
// columns they depend on, then reads that window, then runs the kernel for the method and
// direction. The limits chosen in the first part must cover everything the kernel touches.
template <class T>
Status across(Ctx &c, int32_t row, int32_t x0, int32_t n, T *out) {
    const int64_t ws = c.ws, wd = c.wd;
    const int32_t channels = c.layout.channels;
    const bool interpolate = c.method != StreamMethod::Nearest;
    int32_t first = 0, end = 0;
    if (!interpolate) {
        // First column rounded down, end rounded up. With 10 columns to 4, x0 = 1 and n = 2, the
        // window is 2 .. 7, and the pixels taken are 2 and 5.
        first = static_cast<int32_t>(x0 * ws / wd);
        end = static_cast<int32_t>(std::min<int64_t>(ws, ((x0 + n) * ws + wd - 1) / wd));
    } else if (wd < ws) {
        // The boxes of the whole row: box x spans x * step / 1024 .. (x + 1) * step / 1024.
        const int64_t step = (ws * kWholeWeight + wd / 2) / wd;
        // Going from 10 columns to 4 the step is 10242 / 4 = 2560, or 2.5 pixels. Box 1 spans 2.5
        // to 5, so the window starts at 2 and ends before 6; the extra column covers a box that
        // ends inside a pixel.
        first = static_cast<int32_t>(std::min<int64_t>(ws - 1, x0 * step / kWholeWeight));
        end = static_cast<int32_t>(std::min<int64_t>(ws, (x0 + n) * step / kWholeWeight + 1));
    } else if (c.method == StreamMethod::Spline && wd > ws) {
        // Half a source pixel's worth of outputs are copies that centre the samples. At a step of
        // 0.25 there are 2, so output 10 is evaluated at position (10 - 2) * 0.25 = 2.
        const int32_t copies = static_cast<int32_t>(0.5f / c.hstep);
        const int32_t s = std::max(0, x0 - copies);
        const auto k = static_cast<int32_t>(c.hstep * float(s));
        const int64_t last = k == 0 ? x0 : s;
        // The spline is solved over the window alone, with natural ends at its edges. Their
        // influence falls to roughly a quarter with each column, so the margins of five columns on
        // the left and about as many on the right keep a piece close to the whole line.
        first = std::max(0, k - 5);
        if (k == 0) first = 0;
        end = static_cast<int32_t>(std::min<int64_t>(ws, ((last + n) * ws + wd - 1) / wd + 6));
    } else {
        // Also reached by Spline when the width is unchanged. The shift by half a span matches the
        // copies that linear_line puts first.
        const int64_t centre = grow_span(c.ws, c.wd, 0).length / 2;
        const int64_t p0 = std::max<int64_t>(0, x0 - centre);
        const int64_t p1 = std::max<int64_t>(0, x0 + n - 1 - centre);
        // The inverse of grow_span: the last source column whose span starts at or before p0. With
        // 4 columns to 10 the spans start at 0, 2, 5 and 7, and p0 = 3 gives 15 / 10 = column 1.
        first = static_cast<int32_t>(((p0 + 1) * ws - 1) / wd);
        // One more than the neighbour of the last column, because each pixel is interpolated
        // towards the column after it. The row's end limits it.
        end = static_cast<int32_t>(std::min<int64_t>(ws, ((p1 + 1) * ws - 1) / wd + 2));
    }
    end = std::max(end, first + 1);
    int32_t from = 0;
    const uint8_t *values = nullptr;
    if (Status s = read_window(c, row, first, end, &from, &values); s != Z_SUCCESS) return s;
    const T *win = reinterpret_cast<const T *>(values);
    const int32_t cols = end - from;
    if (!interpolate) {
        const int32_t bits = pixel_bytes(c.layout) * 8;
        // Starting with the remainder of x0 * ws / wd makes a piece pick the same pixels as the
        // full line. For 10 columns to 4 and x0 = 1 it starts at column 2 with remainder 2; adding
        // 2 reaches 4, so the next column is 2 + 2 + 1 = 5.
        resized_scan_line({bits, 0, 0, static_cast<int32_t>(ws / wd),
                           static_cast<int32_t>((x0 * ws) % wd), static_cast<int32_t>(ws % wd),
                           values + static_cast<size_t>(first - from) * (bits / 8),
                           reinterpret_cast<uint8_t *>(out), n, static_cast<int32_t>(wd), false});
    } else if (wd < ws) {
        // The window limits follow from x0 and n alone, so a plan stays valid for every row as
        // long as those two are unchanged. The test for an empty plan covers the first use.
        if (c.plan_col != x0 || c.plan_count != n || c.box_plan.first.empty()) {
            c.box_plan = make_box_plan(from, cols, c.ws, c.wd, x0, n);
            c.plan_col = x0;
            c.plan_count = n;
        }
        box_line_planned(win, c.box_plan, out, channels);
    } else if (c.method == StreamMethod::Spline && wd > ws) {
        // These values must be computed exactly as for the window above, or the kernel would start
        // at a column that was not read.
        const int32_t copies = static_cast<int32_t>(0.5f / c.hstep);
        const int32_t s = std::max(0, x0 - copies);
        const float p = c.hstep * float(s);
        const auto k = static_cast<int32_t>(p);
        // In the first source interval the line is begun from its start and x0 outputs are
        // dropped, so that the centring copies are counted properly. With a step of 0.25, x0 = 3
        // lands at 0.25 and skips 3.
        if (k == 0) {
            spline_line_part(win, from, cols, c.hstep, 0, 0.0f, x0, out, n, channels, c.scratch);
        } else {
            spline_line_part(win, from, cols, c.hstep, k, p - float(k), 0, out, n, channels,
                             c.scratch);
        }
    } else {
        if (c.plan_col != x0 || c.plan_count != n || c.linear_plan.at.empty()) {
            c.linear_plan = make_linear_plan(from, cols, c.ws, c.wd, x0, n);
            c.plan_col = x0;
            c.plan_count = n;
        }
        linear_line_planned(win, c.linear_plan, out, channels);
    }
    return Z_SUCCESS;
}

// ---- Down -------------------------------------------------------------------------------------

// The resized piece of source row `row` for the current columns, from the kept rows or read.
template <class T>
Status kept_piece(Ctx &c, int32_t row, int32_t x0, int32_t n, const T **out) {
    // Kept pieces carry only their row number. request() empties them when the columns change, so
    // a match here always has the right x0 and n.
    for (KeptRow &k : c.kept) {
        if (k.row == row) {
            *out = reinterpret_cast<const T *>(k.values.data());
            return Z_SUCCESS;
        }
    }
    // Replace the kept row farthest from the one asked for.
    KeptRow *slot = &c.kept[0];
    for (KeptRow &k : c.kept) {
        // An empty slot counts as infinitely far away and is filled before any held row is given
        // up.
        const int64_t dk = k.row < 0 ? INT64_MAX : std::abs(int64_t{k.row} - row);
        const int64_t ds = slot->row < 0 ? INT64_MAX : std::abs(int64_t{slot->row} - row);
        if (dk > ds) slot = &k;
    }
    // Marked empty before the read, so that a failure does not leave new, partial values under the
    // old row number. Pointers handed out earlier for this slot become invalid here.
    slot->row = -1;
    slot->values.resize(static_cast<size_t>(n) * pixel_bytes(c.layout) + 16);
    T *values = reinterpret_cast<T *>(slot->values.data());
    if (Status s = across<T>(c, row, x0, n, values); s != Z_SUCCESS) return s;
    slot->row = row;
    *out = values;
    return Z_SUCCESS;
}

template <class T>
T clamp_to(float v) {
    using L = std::numeric_limits<T>;
    const float t = std::trunc(v);
    // Written as a negated comparison so that a NaN also ends at the minimum. Both limits are
    // tested before the cast, since converting a float outside the type's range is undefined: 300
    // becomes 255 for 8-bit values.
    if (!(t >= float(L::min()))) return L::min();
    if (t >= float(L::max())) return L::max();
    return static_cast<T>(t);
}

// The plain mean of `count` (< 256) resized rows from row k of unsigned values: 32-bit sums and
// a multiplication by 2^32 / count rounded up.
template <class T>
Status mean_of_rows(Ctx &c, int32_t k, int32_t count, int32_t x0, int32_t n, T *piece) {
    const size_t values = static_cast<size_t>(n) * c.layout.channels;
    c.sums32.assign(values, 0);
    uint32_t *__restrict sums = c.sums32.data();
    const T *p = nullptr;
    for (int32_t j = 0; j < count; ++j) {
        // Rows past the last one add the row read last again.
        if (k + j < c.hs || p == nullptr) {
            // `p` is null only in the first pass, so that one always reads a row. The spline's
            // longer steps can run past the picture: with 7 rows to 2, row 1 averages six rows
            // from row 3, and the places of rows 7 and 8 are taken by row 6 again.
            const int32_t row = std::min(k + j, c.hs - 1);
            if (Status s = kept_piece<T>(c, row, x0, n, &p); s != Z_SUCCESS) return s;
        }
        for (size_t i = 0; i < values; ++i) sums[i] += p[i];
    }
    // Exact for these counts: the largest sum is 255 * 65535, which fits 32 bits, and its product
    // with 255 is still below 2^32, so the rounding of the multiplier never reaches the next
    // integer. A sum of 10 over 3 rows gives 3.
    const uint64_t m = (uint64_t{1} << 32) / static_cast<uint64_t>(count) + 1;
    for (size_t i = 0; i < values; ++i) piece[i] = static_cast<T>((uint64_t{sums[i]} * m) >> 32);
    return Z_SUCCESS;
}

// Combines resized rows into destination row `r`. A shrinking height averages, or takes one row
// for Nearest; an equal or growing height picks, interpolates or runs the spline. Rows come from
// kept_piece, so consecutive requests reuse them.
template <class T>
Status down(Ctx &c, int32_t r, int32_t x0, int32_t n, T *piece) {
    const size_t values = static_cast<size_t>(n) * c.layout.channels;
    const int64_t hs = c.hs, hd = c.hd;
    if (hd < hs) {
        const auto k = static_cast<int32_t>(r * hs / hd);
        if (c.method == StreamMethod::Nearest) {
            const T *p = nullptr;
            if (Status s = kept_piece<T>(c, k, x0, n, &p); s != Z_SUCCESS) return s;
            std::copy(p, p + values, piece);
            return Z_SUCCESS;
        }
        // One row more whenever the remainders carry over. With 10 rows to 4, qv and rv are both
        // 2: row 0 averages rows 0 and 1, row 1 averages 2 to 4, and row 2 starts at 5. The count
        // is at least 1, as the height shrinks.
        const int32_t count = c.qv + ((r * hs) % hd + c.rv >= hd ? 1 : 0);
        if constexpr (!std::is_signed_v<T>) {
            // The fast mean holds only for unsigned values and fewer than 256 rows. Signed samples
            // and larger boxes use the 64-bit sums below.
            if (count < 256) return mean_of_rows<T>(c, k, count, x0, n, piece);
        }
        std::fill(c.sums.begin(), c.sums.begin() + values, 0);
        const T *p = nullptr;
        for (int32_t j = 0; j < count; ++j) {
            // Rows past the last one add the row read last again.
            if (k + j < hs || p == nullptr) {
                if (Status s = kept_piece<T>(c, std::min<int32_t>(k + j, c.hs - 1), x0, n, &p);
                    s != Z_SUCCESS) {
                    return s;
                }
            }
            int64_t *__restrict sums = c.sums.data();
            for (size_t i = 0; i < values; ++i) sums[i] += p[i];
        }
        const Divider divide(count);
        // The division truncates towards zero, so a signed sum of -7 over 2 rows gives -3.
        for (size_t i = 0; i < values; ++i) piece[i] = static_cast<T>(divide(c.sums[i]));
        return Z_SUCCESS;
    }
    if (c.method == StreamMethod::Nearest) {
        // The last source row whose span starts at or before r. With 2 rows to 5 the spans are 2
        // and 3 long: destination rows 0 and 1 take row 0, and 2 to 4 take row 1.
        const auto k = static_cast<int32_t>(((r + 1) * hs - 1) / hd);
        const T *p = nullptr;
        if (Status s = kept_piece<T>(c, k, x0, n, &p); s != Z_SUCCESS) return s;
        std::copy(p, p + values, piece);
        return Z_SUCCESS;
    }
    if (c.method == StreamMethod::Linear) {
        // The first qv / 2 rows repeat source row 0, which centres the samples. With 4 rows to 10,
        // r = 4 gives v = 3 and k = 1; that span starts at 2 and is 3 long, so o = 1 and values 10
        // and 20 give 10 + 10 / 3 = 13.
        const int64_t v = std::max<int64_t>(0, r - c.qv / 2);
        const auto k = static_cast<int32_t>(((v + 1) * hs - 1) / hd);
        const GrowSpan span = grow_span(c.hs, c.hd, k);
        const auto o = static_cast<int32_t>(v - span.start);
        const T *a = nullptr, *b = nullptr;
        if (Status s = kept_piece<T>(c, k, x0, n, &a); s != Z_SUCCESS) return s;
        // Fetching this row cannot replace the one `a` points to: at a distance of one it is never
        // the farthest of four different kept rows. At the last row both pointers name the same
        // piece and the value stays constant.
        if (Status s = kept_piece<T>(c, std::min(k + 1, c.hs - 1), x0, n, &b); s != Z_SUCCESS) {
            return s;
        }
        for (size_t i = 0; i < values; ++i) {
            piece[i] = static_cast<T>(linear_step_value(a[i], b[i], o, span.length));
        }
        return Z_SUCCESS;
    }
    // With 4 rows to 10 the step is 0.4 and there is 1 centring copy: r = 4 gives v = 3, position
    // 1.2, so k = 1 and t = 0.2.
    const int32_t copies = static_cast<int32_t>(0.5f / c.vstep);
    const int32_t v = std::max(0, r - copies);
    const float p = c.vstep * float(v);
    const auto k = static_cast<int32_t>(p);
    const float t = p - float(k);
    const T *y[4];
    for (int32_t j = 0; j < 4; ++j) {
        // The window is one row before the pair and one after it. At the edges the border row is
        // repeated: k = 0 uses rows 0, 0, 1, 2.
        const int32_t i = std::clamp(k - 1 + j, 0, c.hs - 1);
        if (Status s = kept_piece<T>(c, i, x0, n, &y[j]); s != Z_SUCCESS) return s;
    }
    // kept_piece may have replaced an earlier row of this window: fetch them again, all four
    // are held now.
    for (int32_t j = 0; j < 4; ++j) {
        const int32_t i = std::clamp(k - 1 + j, 0, c.hs - 1);
        if (Status s = kept_piece<T>(c, i, x0, n, &y[j]); s != Z_SUCCESS) return s;
    }
    for (size_t i = 0; i < values; ++i) {
        float mk, mk1;
        spline_rows_second(float(y[0][i]), float(y[1][i]), float(y[2][i]), float(y[3][i]), &mk,
                           &mk1);
        // spline_value has already added 0.5, so the truncation in clamp_to rounds, and overshoot
        // beyond the type's range is cut off.
        piece[i] = clamp_to<T>(spline_value(float(y[1][i]), float(y[2][i]), mk, mk1, t));
    }
    return Z_SUCCESS;
}

// ---- Output -----------------------------------------------------------------------------------

Status output(Ctx &c, const uint8_t *piece, int32_t n, uint8_t *buffer, uint32_t count) {
    const StreamLayout &l = c.layout;
    const size_t bytes = static_cast<size_t>(n) * pixel_bytes(l);
    // `count` may reach past the last pixel into row padding; those bytes are copied to the caller
    // too and must not hold leftovers of an earlier request.
    std::fill(c.staging.begin(), c.staging.end(), uint8_t{0});
    std::memcpy(c.staging.data(), piece, bytes);
    if (c.dithering) {
        // The record was set up for a full line, while this request may cover only part of one.
        // The dithered line goes straight into the caller's buffer, without the copy at the end.
        c.work.Width = n;
        return Z_DitherLine(&c.work, c.staging.data(), buffer);
    }
    // 16-bit gray of a source with a Lut is read through its gray window (unless the window is
    // the whole sample), so that samples narrower than 16 bits reach the output's full range.
    const bool gray16 = l.gray && l.bits == 16;
    const bool windowed = gray16 && c.source->Lut != nullptr &&
                          !(c.low_bit == 0 && (c.high_bit == 15 || c.high_bit == -1));
    // Nothing is converted when depth and channel order already agree. A gray piece has one
    // channel, so the requested order does not matter for it.
    const bool same = !windowed && c.convert_bpp == l.bits && (l.gray || c.out_order == l.order);
    if (!same) {
        const uint32_t flags = gray16 ? Z_CONVERT_SRC_GRAY | Z_CONVERT_SRC_USE_BITS : 0;
        const PaletteEntry *target =
            c.convert_bpp >= 1 && c.convert_bpp <= 8 ? c.target_palette.data() : nullptr;
        // 12-bit pixels exist only as gray samples.
        const uint32_t order = c.convert_bpp == 12 ? Z_ORDER_GRAY : c.out_order;
        const Status s =
            Z_ConvertBufferExt(c.staging.data(), n, l.bits, c.convert_bpp,
                               static_cast<int32_t>(l.order), static_cast<int32_t>(order), nullptr,
                               target, flags, windowed ? c.low_bit : 0, windowed ? c.high_bit : -1);
        if (s != Z_SUCCESS) return s;
    }
    std::memcpy(buffer, c.staging.data(), count);
    return Z_SUCCESS;
}

template <class T>
Status request(Ctx &c, uint8_t *buffer, int32_t row, int32_t col, uint32_t count, int32_t n) {
    // `col` and `count` together determine the number of pixels, so a change in either makes the
    // kept pieces useless.
    if (!c.kept_valid || c.last_col != col || c.last_bytes != count) {
        for (KeptRow &k : c.kept) k.row = -1;
    }
    // Cleared while the request runs and set again only at the end. A failure on the way, in the
    // output step as well, therefore makes the next request start without kept rows.
    c.kept_valid = false;
    T *piece = reinterpret_cast<T *>(c.piece.data());
    if (Status s = down<T>(c, row, col, n, piece); s != Z_SUCCESS) {
        for (KeptRow &k : c.kept) k.row = -1;
        return s;
    }
    if (Status s = output(c, c.piece.data(), n, buffer, count); s != Z_SUCCESS) return s;
    c.kept_valid = true;
    c.last_col = col;
    c.last_bytes = count;
    return Z_SUCCESS;
}

// Checks the request and turns its byte count into pixels. `buffer` must have room for `count`
// bytes, and `count` may not exceed a full output row.
Status get_row_col(Ctx *c, void *buffer, int32_t row, int32_t col, uint32_t count) {
    if (c == nullptr || c->StructSize != kResizeContextSize) return Z_ERR_INVALID_PARAMETER;
    if (buffer == nullptr || row < 0 || row >= c->hd || col < 0 || col >= c->wd) {
        return Z_ERR_INVALID_PARAMETER;
    }
    const int64_t d = c->out_bpp;
    if (count == 0 || count > row_bytes(c->wd, c->out_bpp)) return Z_ERR_INVALID_PARAMETER;
    // Bits of the first byte that belong to pixels before `col` are taken off. For 1-bit output,
    // col = 3 and count = 2 leave 16 - 3 = 13 pixels.
    const int64_t bits = int64_t{count} * 8 - (int64_t{col} * d) % 8;
    const auto n = static_cast<int32_t>(std::min<int64_t>(bits / d, c->wd - col));
    // Too few bytes for a single pixel are refused: 2 bytes of 24-bit output give 16 / 24 = 0.
    if (n <= 0) return Z_ERR_INVALID_PARAMETER;
    auto *out = static_cast<uint8_t *>(buffer);
    // The working type must match the layout chosen at the start, because the piece buffers are
    // plain bytes reinterpreted as this type.
    if (c->layout.value_bytes == 1) return request<uint8_t>(*c, out, row, col, count, n);
    if (c->layout.is_signed) return request<int16_t>(*c, out, row, col, count, n);
    return request<uint16_t>(*c, out, row, col, count, n);
}

Status stop(Ctx *c) {
    if (c == nullptr || c->StructSize != kResizeContextSize) return Z_ERR_INVALID_PARAMETER;
    // Uses the source bitmap once more, so the bitmap has to be freed after this call, not before.
    Z_UnlockBitmap(c->source, c->lock_state);
    c->StructSize = 0;
    release(c);
    return Z_SUCCESS;
}

}  // namespace
}  // namespace z::geometry

extern "C" {

// On success the caller owns the context and gives it back with Z_StopResizeBitmap, which also
// unlocks the bitmap.
Z_API Z_STATUS Z_StartResizeBitmap(BitmapHandle *bitmap, int32_t new_width, int32_t new_height,
                                   int32_t new_bpp, const PaletteEntry *palette,
                                   uint32_t palette_count, uint32_t flags,
                                   Z_RESIZEREADCALLBACK read, void *user_data,
                                   ResizeBitmapContext **out_context) {
    return z::guard_status([&] {
        return z::geometry::start(bitmap, new_width, new_height, new_bpp, palette, palette_count,
                                  flags, read, user_data, out_context);
    });
}

// Rows may be requested in any order, but going downwards with the same `col` and `count` reuses
// the kept rows and reads least.
Z_API Z_STATUS Z_GetResizedRowCol(ResizeBitmapContext *context, void *buffer, int32_t row,
                                  int32_t col, uint32_t count) {
    return z::guard_status(
        [&] { return z::geometry::get_row_col(context, buffer, row, col, count); });
}

// The context is deleted on success and must not be used again. A context that fails the size
// check is left untouched.
Z_API Z_STATUS Z_StopResizeBitmap(ResizeBitmapContext *context) {
    return z::guard_status([&] { return z::geometry::stop(context); });
}

}  // extern "C"
