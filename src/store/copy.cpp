// Whole and rectangle copies: Z_CopyBitmap, Z_CopyBitmap2, Z_CopyBitmapRect, Z_CopyBitmapRect2,
// Z_TrimBitmap.
//
// Sections: record copies; the rectangle transfer (row shifting for sub-byte depths, 12-bit
// repacking); exports.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "interop/dispatch.h"
#include "orvakit/color.h"
#include "orvakit/geometry.h"
#include "orvakit/interop.h"
#include "orvakit/rows.h"
#include "orvakit/store.h"
#include "platform/progress.h"
#include "rows/direct_rows.h"
#include "rows/row_access.h"
#include "store/allocate.h"
#include "store/duplicate.h"
#include "store/record.h"
#include "store/scoped_lock.h"

namespace z::store {
namespace {

// Builds a target record from the source with dup_new_dim, then moves the pixels: whole copies go
// through copy_bitmap_data, rectangles through transfer_rect, which clips, realigns and writes one
// row at a time. With kOwnAll the duplicate gets storage of the source's kind; with kOwnNoStorage
// the caller's memory type goes to allocate_bitmap as a second step. Trimming, and a rectangle
// copy whose target is null or the source itself, build the result in a scratch record that then
// replaces the source. The description must be duplicated before storage is allocated, and storage
// must exist before rows move.
constexpr uint32_t kOwnAll = Z_DUP_ALLOCATE | Z_DUP_PALETTE | Z_DUP_REGION | Z_DUP_OVERLAYS;
constexpr uint32_t kOwnNoStorage = Z_DUP_PALETTE | Z_DUP_REGION | Z_DUP_OVERLAYS;

// Equal pointers give success before the size checks, so a caller must test target == source again
// and stop; otherwise it would set up the target over its own source.
Status check_copy_args(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size) {
    if (target == nullptr || source == nullptr || !is_allocated(*source)) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (target == source) return Z_SUCCESS;
    if (source->StructSize != Z_BITMAPHANDLE_SIZE || struct_size != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    return Z_SUCCESS;
}

// Moves `bytes` bytes of a bit stream by `shift` bits: positive towards the most significant end
// (bits leave at the front), negative towards the least significant end. Bits moving in at the
// ends are 0. `buf` holds at least `bytes` bytes.
void shift_bits(uint8_t *buf, size_t bytes, int shift) {
    // The two directions walk opposite ways because each byte borrows from a neighbour that must
    // still hold its old value. Shifting 0x12 0x34 by 4 gives 0x23 0x40. The shift must stay below
    // 8 either way, which holds for the difference of two bit positions within a byte.
    if (shift > 0) {
        for (size_t i = 0; i < bytes; ++i) {
            const uint8_t next = i + 1 < bytes ? buf[i + 1] : 0;
            buf[i] = static_cast<uint8_t>((buf[i] << shift) | (next >> (8 - shift)));
        }
    } else if (shift < 0) {
        const int k = -shift;
        // Runs from the last byte down: 0x12 0x34 shifted by -4 gives 0x01 0x23, and the final 4
        // is lost unless the buffer has a spare byte.
        for (size_t i = bytes; i-- > 0;) {
            const uint8_t prev = i > 0 ? buf[i - 1] : 0;
            buf[i] = static_cast<uint8_t>((buf[i] >> k) | (prev << (8 - k)));
        }
    }
}

// 12-bit samples of a row piece that starts at an even pixel (a whole byte) or an odd one (the
// high half of the piece's first byte). Pixel pair k of the full packing is bytes 3k..3k+2.
size_t offset12(size_t i, bool odd_start, bool *high) {
    // An odd start counts as one skipped sample, and the last term drops byte 0 of the pair, which
    // the piece does not contain. With an odd start, i = 0 gives p = 1 and offset 0 (high), and i
    // = 1 gives p = 2 and offset 2; with an even start, i = 1 gives offset 1 (high).
    const size_t p = i + (odd_start ? 1 : 0);
    *high = (p & 1) != 0;
    return (p / 2) * 3 + (*high ? 1 : 0) - (odd_start ? 1 : 0);
}

uint32_t get12(const uint8_t *row, size_t i, bool odd_start) {
    bool high;
    const uint8_t *b = row + offset12(i, odd_start, &high);
    // The middle byte of a pair is shared: its low nibble tops the first sample and its high
    // nibble is the bottom of the second. Bytes AB CD EF hold 0xDAB and 0xEFC.
    return high ? (b[0] >> 4) | (uint32_t{b[1]} << 4) : b[0] | ((uint32_t{b[1]} & 0xF) << 8);
}

// Changes only the sample's own nibble of the shared byte, so storing one sample does not disturb
// its neighbour.
void put12(uint8_t *row, size_t i, bool odd_start, uint32_t v) {
    bool high;
    uint8_t *b = row + offset12(i, odd_start, &high);
    if (high) {
        b[0] = static_cast<uint8_t>((b[0] & 0x0F) | ((v & 0xF) << 4));
        b[1] = static_cast<uint8_t>(v >> 4);
    } else {
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>((b[1] & 0xF0) | ((v >> 8) & 0xF));
    }
}

// Repacks `count` 12-bit samples from the source's half-pair position to the target's.
void repack12(const uint8_t *src, bool src_odd, uint8_t *dst, bool dst_odd, size_t count) {
    for (size_t i = 0; i < count; ++i) put12(dst, i, dst_odd, get12(src, i, src_odd));
}

// Clears the bits of `row` from bit `first` to the end of byte `bytes` - 1. Bits count from the
// most significant bit of byte 0, except in the 12-bit packing, where a byte shared by two pixels
// holds the second one's bits in its high half.
void clear_bits_from(uint8_t *row, uint64_t first, size_t bytes, bool packed12) {
    const uint64_t byte = first / 8;
    if (byte >= bytes) return;
    const unsigned keep = static_cast<unsigned>(first % 8);
    if (keep != 0) row[byte] &= static_cast<uint8_t>(packed12 ? 0x0F : 0xFF00u >> keep);
    std::memset(row + byte + (keep != 0 ? 1 : 0), 0,
                bytes - static_cast<size_t>(byte) - (keep != 0 ? 1 : 0));
}

// Positions wrap rather than overflow: an overlay moved that far off is off either way.
int32_t moved(int32_t pos, int32_t by) {
    return static_cast<int32_t>(static_cast<uint32_t>(pos) + static_cast<uint32_t>(by));
}

// Overlay positions are displayed coordinates: the target's displayed origin is the displayed
// corner of the stored rectangle (left, top) of the source, which is (left, top) itself only when
// stored rows and columns run as displayed. Far-off rectangles are saturated before the
// conversion, so its mirroring cannot overflow.
void move_overlays(BitmapHandle &bm, const BitmapHandle &source, int32_t left, int32_t top) {
    OverlaySet *set = bm.Overlays;
    if (set == nullptr || set->StructSize != Z_OVERLAYSET_SIZE) return;
    int32_t dx = -left, dy = -top;
    if (source.ViewPerspective != Z_VIEW_TOP_LEFT) {
        const auto sat = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
        };
        Z_RECT r{sat(left), sat(top), sat(int64_t{left} + bm.Width), sat(int64_t{top} + bm.Height)};
        (void)Z_RectFromBitmap(&source, Z_VIEW_TOP_LEFT, &r);
        dx = -r.left;
        dy = -r.top;
    }
    for (OverlayEntry &e : set->Entry) {
        if (e.Bitmap != nullptr && (e.Flags & Z_OVERLAY_FOLLOWS_BITMAP)) {
            e.X = moved(e.X, dx);
            e.Y = moved(e.Y, dy);
        }
    }
}

// One row of the rectangle between addressable rows: `bytes` bytes from byte `src_byte` of source
// row `sy` to byte `dst_byte` of target row `ty`, the bits past `end_bit` then cleared as the
// buffered transfer clears them.
Status copy_row_bytes(BitmapHandle *target, BitmapHandle *source, int32_t sy, int32_t ty,
                      size_t src_byte, size_t dst_byte, size_t bytes, uint64_t end_bit,
                      bool twelve) {
    uint8_t *from = nullptr, *to = nullptr;
    Status s = rows::direct_row(source, sy, &from);
    if (s == Z_SUCCESS) s = rows::direct_row(target, ty, &to);
    if (s != Z_SUCCESS) return s;
    std::memcpy(to + dst_byte, from + src_byte, bytes);
    clear_bits_from(to + dst_byte, end_bit, bytes, twelve);
    return Z_SUCCESS;
}

// Copies the part of the source rectangle at (left, top) that lies inside the source into the
// already set-up target, which has the rectangle's size.
Status transfer_rect(BitmapHandle *target, BitmapHandle *source, int32_t left, int32_t top) {
    if (auto copy = interop::dis_slot<Z_DIS_COPY_REGION>(interop::kDisCopyRegion)) {
        if (target->Region != nullptr) Z_DeleteOrvaRgn(target->Region);
        target->Region = nullptr;
        const Status s = copy(target, source, -left, -top);
        if (s != Z_SUCCESS) {
            target->Region = nullptr;
            free_bitmap(target);
            return s;
        }
    }
    move_overlays(*target, *source, left, top);

    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{left} + target->Width, source->Width);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t y1 = std::min<int64_t>(int64_t{top} + target->Height, source->Height);
    if (x1 - x0 < 1 || y1 - y0 < 1) return Z_SUCCESS;

    const int64_t b = source->BitsPerPixel;
    const int64_t n = x1 - x0;
    const int64_t tx = x0 - left;
    const int src_pos = static_cast<int>((x0 * b) % 8);
    const int dst_pos = static_cast<int>((tx * b) % 8);
    const size_t src_bytes = static_cast<size_t>((b * n + src_pos + 7) / 8);
    const size_t dst_bytes = static_cast<size_t>((b * n + dst_pos + 7) / 8);
    // One spare byte takes the bits a shift towards the least significant end pushes out.
    const size_t buf_bytes = std::max(src_bytes, dst_bytes) + 1;
    const size_t packed_bytes = b == 12 ? dst_bytes + 3 : 0;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[buf_bytes]);
    std::unique_ptr<uint8_t[]> packed;
    if (buf != nullptr && packed_bytes != 0) packed.reset(new (std::nothrow) uint8_t[packed_bytes]);
    if (buf == nullptr || (packed_bytes != 0 && packed == nullptr)) {
        free_bitmap(target);
        return Z_ERR_NO_MEMORY;
    }

    ScopedLock lock_source(source);
    ScopedLock lock_target(target);
    platform::Progress progress(static_cast<int32_t>(y1 - y0), true);
    Status s = progress.start();
    bool row_failed = false;
    const uint64_t end_bit = static_cast<uint64_t>(dst_pos) + static_cast<uint64_t>(b * n);
    // Whole bytes at the same bit position on memory storage: straight from row to row.
    const bool direct = src_pos == 0 && dst_pos == 0 && rows::rows_addressable(*source) &&
                        rows::rows_addressable(*target);
    for (int64_t y = y0; s == Z_SUCCESS && y < y1; ++y) {
        if (direct) {
            s = copy_row_bytes(target, source, static_cast<int32_t>(y),
                               static_cast<int32_t>(y - top), static_cast<size_t>(x0 * b / 8),
                               static_cast<size_t>(tx * b / 8), dst_bytes, end_bit, b == 12);
            row_failed = s != Z_SUCCESS;
            if (row_failed) break;
            s = progress.row_done();
            continue;
        }
        std::memset(buf.get(), 0, buf_bytes);
        s = rows::transfer_status(
            Z_GetBitmapRowCol(source, buf.get(), static_cast<int32_t>(y), static_cast<int32_t>(x0),
                              static_cast<uint32_t>(src_bytes)),
            static_cast<uint32_t>(src_bytes), false);
        row_failed = s != Z_SUCCESS;
        if (row_failed) break;
        uint8_t *out = buf.get();
        if (b == 12) {
            if (src_pos != dst_pos) {
                std::memset(packed.get(), 0, packed_bytes);
                repack12(buf.get(), src_pos != 0, packed.get(), dst_pos != 0,
                         static_cast<size_t>(n));
                out = packed.get();
            }
        } else if (src_pos != dst_pos) {
            shift_bits(buf.get(), buf_bytes, src_pos - dst_pos);
        }
        // The last byte may go on past the copied pixels, with source pixels beyond the rectangle
        // or the source row's pad bits: the target pixels there are uncovered and stay 0.
        clear_bits_from(out, end_bit, dst_bytes, b == 12);
        s = rows::transfer_status(
            Z_PutBitmapRowCol(target, out, static_cast<int32_t>(y - top), static_cast<int32_t>(tx),
                              static_cast<uint32_t>(dst_bytes)),
            static_cast<uint32_t>(dst_bytes), true);
        row_failed = s != Z_SUCCESS;
        if (row_failed) break;
        s = progress.row_done();
    }
    // A row that could not be moved leaves no half-made target behind; a stop asked for by the
    // status callback keeps the rows copied so far.
    if (row_failed) free_bitmap(target);
    return s;
}

// Shared body of the two rectangle copies: the source's storage kind, or `memory_type` when
// `chosen_type` is set.
Status copy_rect(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size, int32_t left,
                 int32_t top, int32_t width, int32_t height, bool chosen_type,
                 uint32_t memory_type) {
    if (source == nullptr || !is_allocated(*source)) return Z_ERR_INVALID_PARAMETER;
    const bool in_place = target == nullptr || target == source;
    if (source->StructSize != Z_BITMAPHANDLE_SIZE || struct_size != Z_BITMAPHANDLE_SIZE) {
        return Z_ERR_BAD_STRUCT_SIZE;
    }
    // The region and overlays move by (-left, -top), which must be a position.
    if (left == INT32_MIN || top == INT32_MIN) return Z_ERR_INVALID_PARAMETER;
    BitmapHandle scratch{};
    BitmapHandle *dest = in_place ? &scratch : target;
    Status s;
    if (!chosen_type) {
        s = dup_new_dim(dest, source, Z_BITMAPHANDLE_SIZE, width, height, source->BitsPerPixel,
                        kOwnAll);
        if (s != Z_SUCCESS) return s;
    } else {
        s = dup_new_dim(dest, source, Z_BITMAPHANDLE_SIZE, width, height, source->BitsPerPixel,
                        kOwnNoStorage);
        if (s != Z_SUCCESS) return s;
        s = allocate_bitmap(dest, memory_type);
        if (s != Z_SUCCESS) {
            (void)free_duplicate(dest, kOwnNoStorage);
            return s;
        }
    }
    s = transfer_rect(dest, source, left, top);
    if (in_place && is_allocated(*dest)) {
        free_bitmap(source);
        std::memcpy(source, dest, sizeof *source);
    }
    return s;
}

}  // namespace

Status copy_bitmap(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size) {
    Status s = check_copy_args(target, source, struct_size);
    if (s != Z_SUCCESS || target == source) return s;
    target->StructSize = Z_BITMAPHANDLE_SIZE;
    s = dup_new_dim(target, source, Z_BITMAPHANDLE_SIZE, source->Width, source->Height,
                    source->BitsPerPixel, kOwnAll);
    if (s != Z_SUCCESS) return s;
    s = copy_bitmap_data(target, source);
    // A row copy that stops midway is not handed back as a partial picture.
    if (s != Z_SUCCESS) free_bitmap(target);
    return s;
}

Status copy_bitmap2(BitmapHandle *target, BitmapHandle *source, uint32_t memory_type,
                    uint32_t struct_size) {
    Status s = check_copy_args(target, source, struct_size);
    if (s != Z_SUCCESS || target == source) return s;
    target->StructSize = Z_BITMAPHANDLE_SIZE;
    s = dup_new_dim(target, source, Z_BITMAPHANDLE_SIZE, source->Width, source->Height,
                    source->BitsPerPixel, kOwnNoStorage);
    if (s != Z_SUCCESS) return s;
    // dup_new_dim copies gray parameters only together with Z_DUP_ALLOCATE, which is not set here,
    // so this path copies them itself.
    if (source->Order == Z_ORDER_GRAY) {
        target->Order = Z_ORDER_GRAY;
        s = Z_CopyGrayParams(target, source);
        if (s != Z_SUCCESS) {
            (void)free_duplicate(target, kOwnNoStorage);
            return s;
        }
    }
    s = allocate_bitmap(target, memory_type);
    if (s != Z_SUCCESS) {
        (void)free_duplicate(target, kOwnNoStorage);
        // The gray table copied above belongs to no storage yet: Z_FreeBitmap would not see it.
        Z_FreeGrayParams(target);
        target->LutLength = 0;
        return s;
    }
    s = copy_bitmap_data(target, source);
    if (s != Z_SUCCESS) free_bitmap(target);
    return s;
}

Status trim_bitmap(BitmapHandle *bm, int32_t left, int32_t top, int32_t width, int32_t height) {
    if (bm == nullptr || !is_allocated(*bm)) return Z_ERR_INVALID_PARAMETER;
    if (bm->StructSize != Z_BITMAPHANDLE_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    // Clips the rectangle so that the result has no margin outside the picture. In a bitmap 100
    // wide, left = -10 and width = 50 give l = 0 and w = 40; left = 90 gives w = 10; left = 120
    // gives w = -20 and is refused.
    const int64_t l = std::max<int32_t>(left, 0);
    const int64_t t = std::max<int32_t>(top, 0);
    const int64_t w = std::min<int64_t>(int64_t{left} + width, bm->Width) - l;
    const int64_t h = std::min<int64_t>(int64_t{top} + height, bm->Height) - t;
    if (w < 0 || h < 0) return Z_ERR_OUT_OF_RANGE;
    return copy_rect(nullptr, bm, Z_BITMAPHANDLE_SIZE, static_cast<int32_t>(l),
                     static_cast<int32_t>(t), static_cast<int32_t>(w), static_cast<int32_t>(h),
                     false, 0);
}

// Makes copy_rect reachable from the exports; memory_type is read only when chosen_type is set.
Status copy_bitmap_rect(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                        int32_t left, int32_t top, int32_t width, int32_t height, bool chosen_type,
                        uint32_t memory_type) {
    return copy_rect(target, source, struct_size, left, top, width, height, chosen_type,
                     memory_type);
}

}  // namespace z::store

extern "C" {

Z_API Z_STATUS Z_CopyBitmap(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size) {
    return z::guard_status([&] { return z::store::copy_bitmap(target, source, struct_size); });
}

Z_API Z_STATUS Z_CopyBitmap2(BitmapHandle *target, BitmapHandle *source, uint32_t memory_type,
                             uint32_t struct_size) {
    return z::guard_status(
        [&] { return z::store::copy_bitmap2(target, source, memory_type, struct_size); });
}

// A null target crops the source itself, where Z_CopyBitmap refuses it.
Z_API Z_STATUS Z_CopyBitmapRect(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                                int32_t left, int32_t top, int32_t width, int32_t height) {
    return z::guard_status([&] {
        return z::store::copy_bitmap_rect(target, source, struct_size, left, top, width, height,
                                          false, 0);
    });
}

Z_API Z_STATUS Z_CopyBitmapRect2(BitmapHandle *target, BitmapHandle *source, uint32_t struct_size,
                                 int32_t left, int32_t top, int32_t width, int32_t height,
                                 uint32_t memory_type) {
    // A memory type that allocation does not accept (0 included) is refused by the allocation,
    // after the record checks.
    return z::guard_status([&] {
        return z::store::copy_bitmap_rect(target, source, struct_size, left, top, width, height,
                                          true, memory_type);
    });
}

// Cuts off what lies outside the bitmap, whereas Z_CopyBitmapRect keeps the requested size and
// leaves those parts unfilled.
Z_API Z_STATUS Z_TrimBitmap(BitmapHandle *bitmap, int32_t left, int32_t top, int32_t width,
                            int32_t height) {
    return z::guard_status([&] { return z::store::trim_bitmap(bitmap, left, top, width, height); });
}

}  // extern "C"
