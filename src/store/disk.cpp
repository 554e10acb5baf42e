// Disk storage: the whole picture in one temporary file, removed when closed. Row r occupies bytes
// r * BytesPerLine .. (r + 1) * BytesPerLine - 1 of the file (StorageHandle); Data is unused.
//
// Contents:
//   temporary files   create_temp_file
//   row back end      kDiskRows: seek + read / write at the row offset, segments through the file
#include "orvakit/platform.h"
#include "platform/files.h"
#include "store/backend.h"
#include "store/backends.h"
#include "store/storage_map.h"

namespace z::store {

// ---- Temporary files ---------------------------------------------------------------------------

Z_HFILE create_temp_file(uint64_t size) {
    // The descriptor of the exclusive creation, its name already gone: the data lives while the
    // handle is open.
    const Z_HFILE file = platform::create_unlinked_temp_file();
    if (file == Z_INVALID_FILE) return Z_INVALID_FILE;
    if (size > 0) {
        // The last byte gives the file its length (the position is left behind it); reserving
        // the blocks makes a full disk fail here rather than as a fault in a mapped tile later.
        const uint64_t last = size - 1;
        const uint8_t byte = 0;
        if (Z_OsSeek64(file, static_cast<uint32_t>(last), static_cast<int32_t>(last >> 32), 0, 0) !=
                static_cast<int64_t>(last) ||
            Z_OsWrite(file, &byte, 1, 0) != 1 || !reserve_file_space(file, size)) {
            Z_OsClose(file, 0);
            return Z_INVALID_FILE;
        }
    }
    return file;
}

// ---- Row back end ------------------------------------------------------------------------------

namespace {

Z_HFILE disk_file(const BitmapHandle &bm) {
    return static_cast<Z_HFILE>(bm.StorageHandle);
}

// Handle 0 is no file (the temporary files never get descriptor 0): nothing is reachable.
bool no_file(const BitmapHandle &bm) {
    return bm.StorageHandle == 0;
}

uint64_t disk_offset(BitmapHandle &bm, int32_t row, uint32_t byte_col) {
    return uint64_t{linear_row_offset(bm, row)} + byte_col;
}

int32_t read_disk(BitmapHandle &bm, const RowSpan &span, uint8_t *dst) {
    if (no_file(bm)) return Z_ERR_NO_BITMAP;
    return read_file_at(disk_file(bm), disk_offset(bm, span.row, span.byte_col), dst, span.count);
}

int32_t write_disk(BitmapHandle &bm, const RowSpan &span, const uint8_t *src) {
    if (no_file(bm)) return Z_ERR_NO_BITMAP;
    return write_file_at(disk_file(bm), disk_offset(bm, span.row, span.byte_col), src, span.count);
}

Status put_segments_disk(BitmapHandle &bm, const SegmentRequest &req) {
    if (no_file(bm)) return Z_ERR_NO_BITMAP;
    return rows::merge_segments_file(req.layout, disk_file(bm), disk_offset(bm, req.row, 0),
                                     req.col_byte, req.buffer, req.segments, req.pair_count);
}

Status read_pixel_disk(BitmapHandle &bm, int32_t row, int32_t, uint32_t byte_col, uint32_t bytes,
                       uint8_t *dest) {
    if (no_file(bm)) return Z_ERR_NO_BITMAP;
    const int32_t n = read_file_at(disk_file(bm), disk_offset(bm, row, byte_col), dest, bytes);
    if (n < 0) return n;
    return static_cast<uint32_t>(n) == bytes ? Z_SUCCESS : Z_ERR_FILE_READ;
}

}  // namespace

// Rows of a file have no address: row_address is null.
const RowBackend kDiskRows = {read_disk, write_disk, nullptr, put_segments_disk, read_pixel_disk};

}  // namespace z::store
