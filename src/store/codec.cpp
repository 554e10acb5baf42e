// Codec-compressed storage: rows in strips of 16, each compressed by a codec module, one strip
// held decoded in a cache and compressed again lazily.
//
// Contents:
//   descriptor      settings by depth, descriptor_bytes, free_parts
//   the cache       decode_strip, load_strip, flush_cache, make_row_available
//   set-up/release  create_codec, release_codec, codec_packed_total, flush_codec
//   height change   prepare_reshape, commit_height, change_codec_height
//   row back end    kCodecRows
//
// Failures of the codec are reported as Z_ERR_CODEC_FAILED (a module result other than 1, or a
// length it returns that cannot be right); a compressed strip that cannot be decoded never leaves
// the cache claiming to hold it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "orvakit/platform.h"
#include "platform/checked.h"
#include "platform/mapping.h"
#include "store/backend.h"
#include "store/backends.h"
#include "store/codec_modules.h"
#include "store/codec_strips.h"

namespace z::store {
namespace {

constexpr int32_t kNoCachedStrip = -kStripRows;

// ---- Descriptor ------------------------------------------------------------------------------

struct CodecSettings {
    uint32_t module;
    uint32_t format;
    int32_t option;
};

bool settings_for_depth(int32_t bpp, CodecSettings *out) {
    switch (bpp) {
        case 1:
            *out = {kBitonalModule, 68, 0};
            return true;
        case 8:
        case 24:
            *out = {kContoneModule, 5, -1};
            return true;
        default:
            return false;
    }
}

uint32_t strip_count_for(int32_t height) {
    return static_cast<uint32_t>((int64_t{height} + kStripRows - 1) / kStripRows);
}

// Bytes of a descriptor with `strips` entries; 0 when that does not fit a block size.
uint32_t descriptor_bytes(uint32_t strips) {
    uint32_t entries = 0, total = 0;
    if (!checked_mul<uint32_t>(strips, sizeof(StripEntry), &entries) ||
        !checked_add<uint32_t>(entries, sizeof(StripDescriptor), &total)) {
        return 0;
    }
    return total;
}

void put_u32(uint8_t *at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Releases every strip mapping (last to first) and every block of the descriptor.
void free_parts(StripDescriptor *d) {
    StripEntry *strips = strip_entries(d);
    for (uint32_t s = d->StripCount; s-- > 0;)
        platform::unmap(platform::from_handle(strips[s].StripMapping));
    Z_OsFree(d->StripInfo);
    Z_OsFree(d->StripCacheBlock);
    Z_OsFree(d->PackBuffer);
    Z_OsFree(d);
}

// ---- The cache -------------------------------------------------------------------------------

uint8_t *cache_row(const BitmapHandle &bm, StripDescriptor &d, int32_t row) {
    return d.StripCache + static_cast<size_t>(row - d.CachedFirstRow) * bm.BytesPerLine;
}

// Zeroes the cache rows from `first_row` (relative to the strip) to the end of the cache.
void clear_cache_rows(const BitmapHandle &bm, StripDescriptor &d, uint32_t first_row) {
    if (first_row >= static_cast<uint32_t>(kStripRows)) return;
    std::memset(d.StripCache + size_t{first_row} * bm.BytesPerLine, 0,
                size_t{kStripRows - first_row} * bm.BytesPerLine);
}

// Compresses the cached strip into a new mapping of exactly the compressed length and replaces
// the strip's old one. On failure the old compressed strip stays and the cache stays dirty.
Status flush_cache(BitmapHandle &bm, StripDescriptor &d) {
    StripEntry &e = strip_entries(&d)[d.CachedFirstRow / kStripRows];
    const CodecEntryPoints codec = held_codec_module(d.ModuleIndex);
    put_u32(d.StripInfo + kStripInfoHeightAt,
            static_cast<uint32_t>(-static_cast<int32_t>(e.StripRows)));
    uint32_t length = d.PackBufferSize;
    const int32_t rc = codec.save(d.StripCache, d.StripInfo, d.PackBuffer, &length, d.CodecOption,
                                  0, static_cast<int32_t>(d.CodecFormat), 0, 0);
    if (rc != 1 || length == 0 || length > d.PackBufferSize) return Z_ERR_CODEC_FAILED;

    platform::Mapping *m = platform::map_anonymous(length, false);
    if (m == nullptr) return Z_ERR_NO_MEMORY;
    if (e.StripMapping != 0) {
        platform::unmap(platform::from_handle(e.StripMapping));
        bm.Size -= e.StripPackedSize;
    }
    std::memcpy(m->view, d.PackBuffer, length);
    e.StripMapping = platform::to_handle(m);
    e.StripView = static_cast<uint8_t *>(m->view);
    e.StripPackedSize = length;
    bm.Size += length;
    d.CacheDirty = 0;
    return Z_SUCCESS;
}

// Decodes stored strip `s` into `dst` (kStripRows rows); rows past the strip's own are zeroed.
Status decode_strip(const BitmapHandle &bm, const StripDescriptor &d, uint32_t s, uint8_t *dst) {
    const StripEntry &e = strip_entries(const_cast<StripDescriptor *>(&d))[s];
    const CodecEntryPoints codec = held_codec_module(d.ModuleIndex);
    const int32_t rc =
        codec.load(e.StripView, e.StripPackedSize, dst, static_cast<int32_t>(d.CodecFormat),
                   bm.Width, static_cast<int32_t>(e.StripRows), bm.BitsPerPixel, 0, 0);
    if (rc != 1) return Z_ERR_CODEC_FAILED;
    if (e.StripRows < static_cast<uint32_t>(kStripRows)) {
        std::memset(dst + size_t{e.StripRows} * bm.BytesPerLine, 0,
                    size_t{kStripRows - e.StripRows} * bm.BytesPerLine);
    }
    return Z_SUCCESS;
}

// Decodes strip `s` into the (clean) cache. A strip never stored reads as zeros.
Status load_strip(const BitmapHandle &bm, StripDescriptor &d, uint32_t s) {
    d.CachedFirstRow = kNoCachedStrip;
    if (strip_entries(&d)[s].StripMapping == 0) {
        clear_cache_rows(bm, d, 0);
    } else {
        const Status st = decode_strip(bm, d, s, d.StripCache);
        if (st != Z_SUCCESS) return st;
    }
    d.CachedFirstRow = static_cast<int32_t>(s) * kStripRows;
    return Z_SUCCESS;
}

bool is_cached(const StripDescriptor &d, int32_t row) {
    return row >= d.CachedFirstRow && int64_t{row} < int64_t{d.CachedFirstRow} + kStripRows;
}

// Makes the strip holding `row` the cached one, compressing a changed cached strip first.
Status make_row_available(BitmapHandle &bm, StripDescriptor &d, int32_t row) {
    if (is_cached(d, row)) return Z_SUCCESS;
    if (row < 0 || row >= bm.Height || static_cast<uint32_t>(row / kStripRows) >= d.StripCount) {
        return Z_ERR_INVALID_PARAMETER;
    }
    if (d.CacheDirty) {
        Status s = flush_cache(bm, d);
        if (s != Z_SUCCESS) return s;
    }
    return load_strip(bm, d, static_cast<uint32_t>(row / kStripRows));
}

}  // namespace

// ---- Set-up and release ----------------------------------------------------------------------

Status create_codec(BitmapHandle &bm) {
    CodecSettings cs{};
    if (!settings_for_depth(bm.BitsPerPixel, &cs)) return Z_ERR_INVALID_PARAMETER;
    CodecEntryPoints codec{};
    Status s = acquire_codec_module(cs.module, &codec);
    if (s != Z_SUCCESS) return s;
    if (bm.Height < 1) {
        release_codec_module(cs.module);
        return Z_ERR_NO_BITMAP;
    }

    const uint32_t strips = strip_count_for(bm.Height);
    const uint32_t bytes = descriptor_bytes(strips);
    uint32_t cache_bytes = 0, cache_block = 0, pack_bytes = 0;
    const bool sizes_fit = bytes != 0 &&
                           checked_mul<uint32_t>(bm.BytesPerLine, kStripRows, &cache_bytes) &&
                           checked_add<uint32_t>(cache_bytes, 31, &cache_block) &&
                           checked_mul<uint32_t>(bm.BytesPerLine, 2 * kStripRows, &pack_bytes);
    auto *d = sizes_fit ? static_cast<StripDescriptor *>(Z_OsAllocInit(bytes, 1)) : nullptr;
    if (d == nullptr) {
        release_codec_module(cs.module);
        return Z_ERR_NO_MEMORY;
    }
    d->StripCount = strips;
    d->ModuleIndex = cs.module;
    d->CodecFormat = cs.format;
    d->CodecOption = cs.option;
    d->StripCacheBlock = Z_OsAllocInit(cache_block, 1);
    d->StripInfo = static_cast<uint8_t *>(Z_OsAllocInit(kStripInfoBytes, 1));
    d->PackBuffer = static_cast<uint8_t *>(Z_OsAlloc(pack_bytes));
    d->PackBufferSize = pack_bytes;
    if (d->StripCacheBlock == nullptr || d->StripInfo == nullptr || d->PackBuffer == nullptr) {
        free_parts(d);
        release_codec_module(cs.module);
        return Z_ERR_NO_MEMORY;
    }
    const auto block = reinterpret_cast<uintptr_t>(d->StripCacheBlock);
    d->StripCache = reinterpret_cast<uint8_t *>((block + 31) & ~uintptr_t{31});
    put_u32(d->StripInfo, kStripInfoBytes);
    put_u32(d->StripInfo + kStripInfoWidthAt, static_cast<uint32_t>(bm.Width));
    d->StripInfo[kStripInfoBppAt] = static_cast<uint8_t>(bm.BitsPerPixel);

    StripEntry *e = strip_entries(d);
    for (uint32_t i = 0; i < strips; ++i) e[i].StripRows = kStripRows;
    e[strips - 1].StripRows = static_cast<uint32_t>(bm.Height) - (strips - 1) * kStripRows;
    d->CachedFirstRow = 0;  // the zeroed cache stands for strip 0, never stored
    d->CacheDirty = 0;
    // Size and StorageHandle change only on success: a caller falling back to another kind
    // after a failure still has the geometry's Size.
    bm.Size = 0;
    bm.StorageHandle = 0;
    bm.Data = d;
    return Z_SUCCESS;
}

// A dirty cached strip is dropped, not compressed: nothing can read it any more. Size goes back
// to the linear figure, so that the kept geometry can be allocated again as any kind.
void release_codec(BitmapHandle &bm) {
    StripDescriptor *d = strip_descriptor(bm);
    if (d != nullptr) {
        release_codec_module(d->ModuleIndex);
        free_parts(d);
    }
    bm.Data = nullptr;
    bm.Size = bm.BytesPerLine * static_cast<uint32_t>(bm.Height);
}

bool codec_packed_total(const BitmapHandle &bm, uint32_t *out_total) {
    *out_total = 0;
    StripDescriptor *d = strip_descriptor(bm);
    if (d == nullptr) return false;
    const StripEntry *e = strip_entries(d);
    for (uint32_t s = 0; s < d->StripCount; ++s) *out_total += e[s].StripPackedSize;
    return true;
}

Status flush_codec(BitmapHandle &bm) {
    if (storage_kind(bm) != StorageKind::SuperCompressed) return Z_SUCCESS;
    StripDescriptor *d = strip_descriptor(bm);
    if (d == nullptr) return Z_ERR_NO_BITMAP;
    return d->CacheDirty ? flush_cache(bm, *d) : Z_SUCCESS;
}

// ---- Height change ---------------------------------------------------------------------------

namespace {

// A height change in two steps: prepare_reshape does everything that can fail and changes
// nothing the bitmap shows; commit_height cannot fail.
//
// One strip survives with a different row count (the old last one when growing, the new last
// one when shrinking). A stored strip was compressed with its old count and the codec restores
// only that shape, so it is decoded aside and becomes the cached strip, dirty: it is compressed
// again with the new count. Rows it gains read as zeros; rows it loses are cleared.
struct HeightChange {
    int32_t new_height;
    uint32_t new_count;
    uint32_t strip;                      // the strip whose row count changes
    uint32_t strip_rows;                 // its new row count
    std::unique_ptr<uint8_t[]> decoded;  // that strip decoded, when it has to become the cached one
};

bool cache_survives(const StripDescriptor &d, int32_t new_height) {
    return d.CachedFirstRow >= 0 && d.CachedFirstRow < new_height;
}

Status prepare_reshape(BitmapHandle &bm, StripDescriptor &d, HeightChange &c) {
    const StripEntry &e = strip_entries(&d)[c.strip];
    const int32_t first = static_cast<int32_t>(c.strip) * kStripRows;
    if (e.StripRows == c.strip_rows || d.CachedFirstRow == first || e.StripMapping == 0) {
        return Z_SUCCESS;
    }
    c.decoded.reset(new (std::nothrow) uint8_t[size_t{bm.BytesPerLine} * kStripRows]);
    if (c.decoded == nullptr) return Z_ERR_NO_MEMORY;
    Status s = decode_strip(bm, d, c.strip, c.decoded.get());
    if (s != Z_SUCCESS) return s;
    // The decoded strip takes the cache: a changed strip there that stays must be stored first.
    if (d.CacheDirty && cache_survives(d, c.new_height)) s = flush_cache(bm, d);
    return s;
}

void release_strips_from(BitmapHandle &bm, StripDescriptor &d, uint32_t first_strip) {
    StripEntry *e = strip_entries(&d);
    for (uint32_t s = d.StripCount; s-- > first_strip;) {
        if (e[s].StripMapping != 0) {
            platform::unmap(platform::from_handle(e[s].StripMapping));
            bm.Size -= e[s].StripPackedSize;
        }
        e[s] = {};
    }
    d.StripCount = first_strip;
}

void commit_height(BitmapHandle &bm, StripDescriptor &d, HeightChange &c) {
    if (!cache_survives(d, c.new_height)) {
        d.CachedFirstRow = kNoCachedStrip;  // its rows are cut; changes to them go too
        d.CacheDirty = 0;
    }
    StripEntry *e = strip_entries(&d);
    StripEntry &k = e[c.strip];
    const int32_t first = static_cast<int32_t>(c.strip) * kStripRows;
    if (c.decoded != nullptr) {
        std::memcpy(d.StripCache, c.decoded.get(), size_t{bm.BytesPerLine} * kStripRows);
        d.CachedFirstRow = first;
        d.CacheDirty = 1;
    } else if (d.CachedFirstRow == first && k.StripMapping != 0 && k.StripRows != c.strip_rows) {
        d.CacheDirty = 1;
    }
    if (d.CachedFirstRow == first && c.strip_rows < k.StripRows) {
        clear_cache_rows(bm, d, c.strip_rows);
    }
    k.StripRows = c.strip_rows;

    const uint32_t old_count = d.StripCount;
    if (c.new_count > old_count) {
        const uint32_t last_rows =
            static_cast<uint32_t>(c.new_height) - (c.new_count - 1) * kStripRows;
        for (uint32_t i = old_count; i < c.new_count; ++i) e[i] = {0, nullptr, 0, kStripRows};
        e[c.new_count - 1].StripRows = last_rows;
        d.StripCount = c.new_count;
    } else {
        release_strips_from(bm, d, c.new_count);
    }
    bm.Height = c.new_height;
    bm.CachedRow = 0;
    bm.CachedRowOffset = 0;
}

}  // namespace

// Growing a strip that was stored short asks the codec for the shape it was stored with and
// treats the added rows as zeros. A failure leaves the bitmap as it was (a descriptor grown for
// more strips still holds the old ones).
Status change_codec_height(BitmapHandle &bm, int32_t new_height) {
    StripDescriptor *d = strip_descriptor(bm);
    if (d == nullptr) return Z_ERR_NO_BITMAP;
    if (new_height < 1) return Z_ERR_INVALID_PARAMETER;
    if (new_height == bm.Height) return Z_SUCCESS;

    HeightChange c;
    c.new_height = new_height;
    c.new_count = strip_count_for(new_height);
    c.strip = std::min(d->StripCount, c.new_count) - 1;
    c.strip_rows = c.strip + 1 < c.new_count
                       ? kStripRows
                       : static_cast<uint32_t>(new_height) - (c.new_count - 1) * kStripRows;
    if (c.new_count > d->StripCount) {
        const uint32_t bytes = descriptor_bytes(c.new_count);
        auto *grown =
            bytes != 0 ? static_cast<StripDescriptor *>(Z_OsReAllocInit(d, bytes)) : nullptr;
        if (grown == nullptr) return Z_ERR_NO_MEMORY;
        d = grown;
        bm.Data = d;
    }
    const Status s = prepare_reshape(bm, *d, c);
    if (s != Z_SUCCESS) return s;
    commit_height(bm, *d, c);
    return Z_SUCCESS;
}

// ---- Row back end ----------------------------------------------------------------------------

namespace {

// Moves span.count bytes between `buf` and the strips: from the span's column in its first row,
// then on through the following rows, strip by strip. Returns the whole count, or the status of
// the first strip that could not be made available (earlier pieces stay transferred).
template <bool kWrite, class Buffer>
int32_t transfer(BitmapHandle &bm, const RowSpan &span, Buffer buf) {
    StripDescriptor *d = strip_descriptor(bm);
    if (d == nullptr) return Z_ERR_NO_BITMAP;
    int32_t row = span.row;
    size_t offset = span.byte_col;
    size_t remaining = span.count;
    while (remaining > 0) {
        Status s = make_row_available(bm, *d, row);
        if (s != Z_SUCCESS) return s;
        const uint32_t strip_rows = strip_entries(d)[row / kStripRows].StripRows;
        const size_t start =
            static_cast<size_t>(row - d->CachedFirstRow) * bm.BytesPerLine + offset;
        const size_t end = size_t{strip_rows} * bm.BytesPerLine;
        if (start >= end) return Z_ERR_INVALID_PARAMETER;
        const size_t n = std::min(remaining, end - start);
        if constexpr (kWrite) {
            std::memmove(d->StripCache + start, buf, n);
            d->CacheDirty = 1;
        } else {
            std::memmove(buf, d->StripCache + start, n);
        }
        buf += n;
        remaining -= n;
        row = d->CachedFirstRow + kStripRows;
        offset = 0;
    }
    return static_cast<int32_t>(span.count);
}

int32_t read_codec(BitmapHandle &bm, const RowSpan &span, uint8_t *dst) {
    return transfer<false>(bm, span, dst);
}

int32_t write_codec(BitmapHandle &bm, const RowSpan &span, const uint8_t *src) {
    return transfer<true>(bm, span, src);
}

Status row_address_codec(BitmapHandle &bm, int32_t row, bool for_write, uint8_t **out_row) {
    *out_row = nullptr;
    StripDescriptor *d = strip_descriptor(bm);
    if (d == nullptr) return Z_ERR_NO_BITMAP;
    Status s = make_row_available(bm, *d, row);
    if (s != Z_SUCCESS) return s;
    if (for_write) d->CacheDirty = 1;
    *out_row = cache_row(bm, *d, row);
    return Z_SUCCESS;
}

Status put_segments_codec(BitmapHandle &bm, const SegmentRequest &req) {
    uint8_t *row = nullptr;
    Status s = row_address_codec(bm, req.row, true, &row);
    if (s != Z_SUCCESS) return s;
    rows::merge_segments_memory(req.layout, row, req.col_byte, req.buffer, req.segments,
                                req.pair_count);
    return Z_SUCCESS;
}

Status read_pixel_codec(BitmapHandle &bm, int32_t row, int32_t, uint32_t byte_col, uint32_t bytes,
                        uint8_t *dest) {
    uint8_t *p = nullptr;
    Status s = row_address_codec(bm, row, false, &p);
    if (s != Z_SUCCESS) return s;
    if (uint64_t{byte_col} + bytes > bm.BytesPerLine) return Z_ERR_INVALID_PARAMETER;
    std::memcpy(dest, p + byte_col, bytes);
    return Z_SUCCESS;
}

}  // namespace

const RowBackend kCodecRows = {
    read_codec, write_codec, row_address_codec, put_segments_codec, read_pixel_codec,
};

}  // namespace z::store
