// Z_ColorResBitmap: one bitmap to another depth, into a new target, in place, or only to the row
// callback.
//
//   target setup   prepare_target: geometry, region, palette or colour order, storage
//   rows           convert_rows: read, dither or convert, deliver, write, report progress
//   entry          color_res_bitmap: checks, build aside, commit or restore
//
// The result is always built in a record of its own and copied over the caller's target (or the
// source, in place) only on success, so a failing conversion leaves an in-place source exactly as
// it was and a separate target record as the caller passed it.
#include <cstring>
#include <vector>

#include "color/convert.h"
#include "composite/overlay_set.h"
#include "interop/dispatch.h"
#include "orvakit/color.h"
#include "orvakit/interop.h"
#include "orvakit/pixels.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "reduce/color_res.h"
#include "reduce/dither_context.h"
#include "rows/row_access.h"
#include "store/allocate.h"
#include "store/record.h"

namespace z::reduce {
namespace {

// The colour order of a target above 8 bits.
Status deep_target_order(int32_t bpp, uint32_t flags, uint32_t *out_order) {
    // Only the three order bits take part. Wide BGR combined with either of the other two matches
    // no case and ends in the default error.
    switch (flags & (Z_COLORRES_ORDER_BGR | Z_COLORRES_ORDER_GRAY | Z_COLORRES_ORDER_WIDE_BGR)) {
        case 0:
            *out_order = Z_ORDER_RGB;
            return Z_SUCCESS;
        case Z_COLORRES_ORDER_BGR:
            *out_order = Z_ORDER_BGR;
            return Z_SUCCESS;
        case Z_COLORRES_ORDER_GRAY:
            // Gray alone exists only below 24 bits, so a 24-bit request with just this bit fails
            // while a 16-bit one succeeds.
            if (bpp >= 24) return Z_ERR_INVALID_BPP;
            *out_order = Z_ORDER_GRAY;
            return Z_SUCCESS;
        // With both bits set the depth decides: 16 bits gives gray, 24 bits gives BGR. A 12-bit
        // request that keeps its BGR bit therefore still comes out gray.
        case Z_COLORRES_ORDER_GRAY | Z_COLORRES_ORDER_BGR:
            *out_order = bpp < 24 ? Z_ORDER_GRAY : Z_ORDER_BGR;
            return Z_SUCCESS;
        case Z_COLORRES_ORDER_WIDE_BGR:
            if (bpp != 24 && bpp != 48) return Z_ERR_INVALID_BPP;
            *out_order = Z_ORDER_WIDE_BGR;
            return Z_SUCCESS;
        default:
            return Z_ERR_INVALID_PARAMETER;
    }
}

bool is_gray_source(const BitmapHandle &bm) {
    return bm.Order == Z_ORDER_GRAY && (bm.BitsPerPixel == 12 || bm.BitsPerPixel == 16);
}

// Neither bitmap pointer is owned here. The dithering run is handed pointers into `choice`, so the
// job has to outlive the run.
struct Job {
    BitmapHandle *source;
    BitmapHandle *work;  // the result being built
    // When false, `work` still gets its geometry, palette and order, because the row callback
    // receives that record, but no rows are stored in it.
    bool real;           // the result gets storage (a target was given)
    int32_t bpp;
    uint32_t flags;
    PaletteChoice choice;
};

// The palette or order is settled before storage is allocated, so a rejected flag combination
// costs no allocation. On an error `work` stays partly built and the caller frees it.
Status prepare_target(Job &job, PaletteEntry *palette, PaletteHandle handle, uint32_t colors) {
    BitmapHandle *src = job.source;
    BitmapHandle *work = job.work;
    (void)Z_InitBitmap(work, Z_BITMAPHANDLE_SIZE, src->Width, src->Height, job.bpp);
    work->ViewPerspective = src->ViewPerspective;
    work->XResolution = src->XResolution;
    work->YResolution = src->YResolution;
    // An empty dispatch slot is not an error: the region and its flag are left out and the
    // conversion goes on.
    auto copy_region = interop::dis_slot<Z_DIS_COPY_REGION>(interop::kDisCopyRegion);
    if (job.real && copy_region != nullptr) {
        work->Flags |= src->Flags & Z_FLAG_ATTRIBUTE;
        if (Status s = copy_region(work, src, 0, 0); s != Z_SUCCESS) return s;
    }
    work->Colors = colors;
    uint32_t order = work->Order;
    if (job.bpp <= 8) {
        const Status s =
            choose_palette(src, job.bpp, job.flags, palette, handle, colors, &job.choice);
        if (s != Z_SUCCESS) return s;
        // The choice can end with fewer colours than requested. If all 256 entries are free and
        // only 40 colours come back without being computed, this becomes 40, and the dithering run
        // is started with that count.
        work->Colors = job.choice.colors;
    } else if (Status s = deep_target_order(job.bpp, job.flags, &order); s != Z_SUCCESS) {
        return s;
    }
    if (job.real) {
        const uint32_t type = (src->Flags & Z_FLAG_DISK) ? Z_MEM_DISK : Z_MEM_CONVENTIONAL;
        if (Status s = store::allocate_bitmap(work, type); s != Z_SUCCESS) return s;
    }
    if (job.bpp <= 8) {
        // This call reports success as 1, unlike the Status functions around it.
        if (Z_SetBitmapNewPalette(work, job.choice.entries, job.choice.colors) != 1) {
            return Z_ERR_NO_MEMORY;
        }
    } else {
        work->Order = order;
        if (order == Z_ORDER_GRAY) Z_InitGrayParams(work);
    }
    return Z_SUCCESS;
}

// Locks a bitmap for the conversion and restores its lock state after it.
class RowLock {
public:
    // A null bitmap makes both constructor and destructor do nothing, which is how a conversion
    // without a stored target skips its second lock.
    explicit RowLock(BitmapHandle *bm) : bm_(bm), state_(bm ? Z_LockBitmap(bm) : 0) {}
    ~RowLock() {
        if (bm_ != nullptr) Z_UnlockBitmap(bm_, state_);
    }
    RowLock(const RowLock &) = delete;
    RowLock &operator=(const RowLock &) = delete;

private:
    BitmapHandle *bm_;
    int32_t state_;
};

// A dithering run on the source for the conversion; the source's own DitherData (a run of the
// caller's) is put back afterwards.
class DitherRun {
public:
    explicit DitherRun(BitmapHandle *source) : source_(source), saved_(source->DitherData) {}
    ~DitherRun() {
        // The run is stopped before the caller's pointer goes back, so that stop_dithering is not
        // handed the caller's own run. If nothing was started, only the pointer is rewritten.
        if (started_) (void)stop_dithering(source_);
        source_->DitherData = saved_;
    }
    DitherRun(const DitherRun &) = delete;
    DitherRun &operator=(const DitherRun &) = delete;

    Status start(const Job &job) {
        const uint32_t method = source_->DitheringMethod;
        // The method byte from the flags is lent to the source just for the start call. The old
        // method is put back before the status is examined, so a failed start leaves no trace of
        // it.
        source_->DitheringMethod = (job.flags >> Z_COLORRES_DITHER_SHIFT) & 0xFF;
        const Status s = start_dithering(source_, job.choice.entries, job.work->Colors,
                                         static_cast<uint32_t>(job.bpp), job.choice.match_table);
        source_->DitheringMethod = method;
        started_ = s == Z_SUCCESS;
        return s;
    }

private:
    BitmapHandle *source_;
    void *saved_;
    bool started_ = false;
};

// Describes the conversion once for all rows. `row` is both input and output: convert_buffer finds
// the source row there and leaves the result in the same place.
color::ConvertArgs converter_args(const Job &job, uint8_t *row) {
    const BitmapHandle &src = *job.source;
    const PaletteEntry *src_palette = nullptr;
    uint32_t flags = 0;
    if (src.BitsPerPixel <= 8) {
        src_palette = src.Palette;
    } else if (is_gray_source(src)) {
        // The lookup table stands in for a palette only when the source both has one and is
        // flagged to use it.
        if (src.Lut != nullptr && (src.Flags & Z_FLAG_USE_LUT)) src_palette = src.Lut;
        flags |= Z_CONVERT_SRC_GRAY | Z_CONVERT_SRC_USE_BITS;
    }
    if (job.flags & Z_COLORRES_ORDER_GRAY) flags |= Z_CONVERT_DST_GRAY;
    if (job.flags & Z_COLORRES_ALPHA_OPAQUE) flags |= Z_CONVERT_ALPHA_OPAQUE;
    return color::ConvertArgs{row,
                              src.Width,
                              src.BitsPerPixel,
                              job.bpp,
                              static_cast<int32_t>(src.Order),
                              static_cast<int32_t>(job.work->Order),
                              src_palette,
                              job.bpp <= 8 ? job.choice.entries : nullptr,
                              flags,
                              src.LowBit,
                              src.HighBit};
}

Status convert_rows(Job &job, const RowSink &sink) {
    BitmapHandle *src = job.source;
    BitmapHandle *work = job.work;
    const bool dither = job.bpp <= 8 && job.choice.dither;
    // Without dithering a row is read into this buffer and converted inside it, so its size is
    // worked out from both depths. It must not be resized later, because `args` keeps its address.
    std::vector<uint8_t> out(Z_CalcConvertSize(src->Width, src->BitsPerPixel, src->Width, job.bpp));
    // Dithering reads and writes different rows, so it needs a separate input buffer for rows that
    // cannot be used where they are stored.
    std::vector<uint8_t> in(dither ? src->BytesPerLine : 0);
    uint8_t *read_into = dither ? in.data() : out.data();

    // Declared before the locks and so destroyed after them: both bitmaps are unlocked before the
    // run is stopped and the caller's dithering data returns.
    DitherRun run(src);
    if (dither) {
        if (Status s = run.start(job); s != Z_SUCCESS) return s;
    }
    RowLock source_lock(src);
    RowLock target_lock(job.real ? work : nullptr);
    platform::Progress progress(src->Height);
    if (Status s = progress.start(); s != Z_SUCCESS) return s;
    (void)Z_CopyPlaybackParms(work, src);

    // Dithering reads rows where they are stored and writes where the target keeps them, when
    // the storage allows it; wide-order rows are converted in place by the engine, so they are
    // always copied first.
    const bool direct_source = dither && src->Order != Z_ORDER_WIDE_BGR;
    const color::ConvertArgs args = converter_args(job, out.data());
    for (int32_t y = 0; y < src->Height; ++y) {
        uint8_t *source_row = nullptr, *target_row = nullptr;
        // A failing row_address is no error here; the row is simply copied into the buffer
        // instead.
        if (!direct_source || rows::row_address(src, y, false, &source_row) != Z_SUCCESS) {
            // A negative count is itself the error status and is passed on unchanged.
            const int32_t got = rows::get_row(src, read_into, y, 0, src->BytesPerLine, false);
            if (got < 0) return got;
            source_row = read_into;
        }
        if (!dither || !job.real || rows::row_address(work, y, true, &target_row) != Z_SUCCESS) {
            target_row = out.data();
        }
        const Status s =
            dither ? dither_line(src, source_row, target_row) : color::convert_buffer(args);
        if (s != Z_SUCCESS) return s;
        // The sink sees the row before it is stored, so changes a callback makes in the buffer are
        // what put_row writes. Any status other than success from the callback ends the
        // conversion.
        if (Status d = sink.deliver(work, target_row, y); d != Z_SUCCESS) return d;
        // The pointer comparison tells whether the row still sits in the buffer. A row dithered
        // straight into the target's storage needs no second write.
        if (job.real && target_row == out.data()) {
            const int32_t put = rows::put_row(work, out.data(), y, 0, work->BytesPerLine, false);
            if (put < 0) return put;
        }
        if (Status p = progress.row_done(); p != Z_SUCCESS) return p;
    }
    return Z_SUCCESS;
}

Status convert_into(Job &job, PaletteEntry *palette, PaletteHandle handle, uint32_t colors,
                    const RowSink &sink) {
    if (Status s = prepare_target(job, palette, handle, colors); s != Z_SUCCESS) return s;
    if (Status s = convert_rows(job, sink); s != Z_SUCCESS) return s;
    if (job.real) {
        Status s = Z_SUCCESS;
        // Overlays are duplicated, not shared, because an in-place conversion frees the source
        // before the result takes its place.
        job.work->Overlays = composite::duplicate_overlay_set(job.source->Overlays, &s);
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace

Status color_res_bitmap(BitmapHandle *source, BitmapHandle *target, uint32_t struct_size,
                        int32_t bpp, uint32_t flags, PaletteEntry *palette, PaletteHandle handle,
                        uint32_t colors, const RowSink &sink) {
    if (source == nullptr || !store::is_allocated(*source)) return Z_ERR_INVALID_PARAMETER;
    if (source->StructSize != Z_BITMAPHANDLE_SIZE || struct_size != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    if (target != nullptr) target->StructSize = Z_BITMAPHANDLE_SIZE;
    // Signed samples are accepted only when the source is flagged to use its lookup table.
    if ((source->Flags & Z_FLAG_SIGNED) && !(source->Flags & Z_FLAG_USE_LUT)) {
        return Z_ERR_SIGNED_DATA;
    }
    if (palette != nullptr && handle != nullptr) return Z_ERR_INVALID_PARAMETER;
    if (bpp >= 1 && bpp <= 8) {
        const uint32_t most = 1u << bpp;
        // Zero or too large a count means the full palette: for 4 bits, 0 and 20 both become 16,
        // while 10 stays 10.
        colors = colors == 0 || colors > most ? most : colors;
    } else if (bpp == 12) {
        // Forces gray and drops every flag but BGR, so deep_target_order yields gray order for all
        // 12-bit targets.
        flags = (flags & Z_COLORRES_ORDER_BGR) | Z_COLORRES_ORDER_GRAY;
    } else if (bpp != 16 && bpp != 24 && bpp != 32 && bpp != 48 && bpp != 64) {
        return Z_ERR_INVALID_PARAMETER;
    }

    // Copies the record, not the pixels. That is enough to undo an in-place failure, since the
    // converted rows go to `work` and not to the source.
    const BitmapHandle saved = *source;
    BitmapHandle work{};
    Job job{source, &work, target != nullptr, bpp, flags, {}};
    const Status s = convert_into(job, palette, handle, colors, sink);
    if (s != Z_SUCCESS) {
        // `work` may be anything from barely initialised to complete here, depending on which step
        // failed.
        store::free_bitmap(&work);
        if (target == source) *source = saved;
        return s;
    }
    if (target == source) {
        // The old storage must go before the record is overwritten; afterwards its pointers would
        // be lost and the call would free the new result. From the copy on, the caller's record
        // owns what `work` held, so `work` is not freed. A separate target is overwritten without
        // freeing its former contents.
        store::free_bitmap(source);
        *source = work;
    } else if (target != nullptr) {
        *target = work;
    } else {
        // Nobody takes over the result when only the callback wanted the rows, so the palette and
        // other data attached to it are released.
        store::free_bitmap(&work);
    }
    return Z_SUCCESS;
}

}  // namespace z::reduce
