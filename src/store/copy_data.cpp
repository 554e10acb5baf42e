// Z_CopyBitmapData: every row of one bitmap into another of the same layout.
#include <cstring>
#include <memory>
#include <new>

#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "rows/direct_rows.h"
#include "rows/row_access.h"
#include "store/backends.h"
#include "store/duplicate.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::store {
namespace {

// Memory storage on both sides: each row straight from the source's row to the target's.
Status copy_direct_rows(BitmapHandle *target, BitmapHandle *source, platform::Progress &progress) {
    const uint32_t bpl = source->BytesPerLine;
    for (int32_t r = 0; r < source->Height; ++r) {
        uint8_t *from = nullptr, *to = nullptr;
        Status s = rows::direct_row(source, r, &from);
        if (s == Z_SUCCESS) s = rows::direct_row(target, r, &to);
        if (s != Z_SUCCESS) return s;
        std::memmove(to, from, bpl);  // two records may share one caller-supplied buffer
        s = progress.row_done();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace

Status copy_bitmap_data(BitmapHandle *target, BitmapHandle *source) {
    if (source == nullptr || !is_allocated(*source) || target == nullptr ||
        !is_allocated(*target)) {
        return Z_ERR_NO_BITMAP;
    }
    if (target == source) return Z_SUCCESS;
    if (source->StructSize != Z_BITMAPHANDLE_SIZE || target->StructSize != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    // Rows are moved byte for byte: a different layout would be read or written out of bounds.
    if (target->Height != source->Height || target->BitsPerPixel != source->BitsPerPixel ||
        target->BytesPerLine != source->BytesPerLine || target->Width != source->Width) {
        return Z_ERR_INVALID_PARAMETER;
    }

    if (Status flushed = flush_codec(*source); flushed != Z_SUCCESS) return flushed;
    ScopedLock lock_source(source);
    ScopedLock lock_target(target);
    const bool runs = (source->Flags & Z_FLAG_COMPRESSED) && (target->Flags & Z_FLAG_COMPRESSED);
    // Run lists move without a row buffer. A buffer that cannot be had is reported, not thrown:
    // callers that made the target must still be able to release it.
    std::unique_ptr<uint8_t[]> row;
    if (!runs) {
        row.reset(new (std::nothrow) uint8_t[source->BytesPerLine]);
        if (row == nullptr) return Z_ERR_NO_MEMORY;
    }
    platform::Progress progress(source->Height, true);
    Status s = progress.start();
    if (s != Z_SUCCESS) return s;

    if (runs) return copy_compressed_rows(*target, *source, progress);
    if (rows::rows_addressable(*source) && rows::rows_addressable(*target)) {
        return copy_direct_rows(target, source, progress);
    }
    // A row that cannot be read or stored ends the copy with its status: the target would
    // otherwise receive whatever the row buffer held.
    const uint32_t bpl = source->BytesPerLine;
    for (int32_t r = 0; r < source->Height; ++r) {
        s = rows::transfer_status(Z_GetBitmapRow(source, row.get(), r, bpl), bpl, false);
        if (s != Z_SUCCESS) return s;
        s = rows::transfer_status(Z_PutBitmapRow(target, row.get(), r, bpl), bpl, true);
        if (s != Z_SUCCESS) return s;
        s = progress.row_done();
        if (s != Z_SUCCESS) return s;
    }
    return Z_SUCCESS;
}

}  // namespace z::store

extern "C" Z_API Z_STATUS Z_CopyBitmapData(BitmapHandle *target, BitmapHandle *source) {
    return z::guard_status([&] { return z::store::copy_bitmap_data(target, source); });
}
