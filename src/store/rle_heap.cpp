// The bitmap heap: first-fit allocator with splitting and immediate merging, over one block that
// grows in 256 KiB steps.
//
//   links       heap header and block access, free-list push / unlink, merge, split
//   life cycle  heap_initial_size, heap_create, heap_release
//   allocator   heap_allocate, heap_free, heap_reallocate, heap_grow, heap_trim
//   inspection  heap_size, heap_payload_size, heap_last_free_payload, heap_check
//
// Blocks tile the heap from offset 12 without gaps. The last block may end 24 bytes before
// HeapSize: trimming a heap sets HeapSize = old size - tail payload + 152 with a 128-byte tail,
// which leaves a block header's worth of slack behind it. Growth sizes the heap from HeapSize (the
// slack counts as unusable) and places new space from the last block's end, so that a free last
// block takes the slack back.
#include "store/rle_heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/alloc_fault.h"

namespace z::store {
namespace {

struct HeapHeader {
    uint32_t size;
    uint32_t last;
    uint32_t free_head;
};

struct Block {
    uint32_t prev;
    uint32_t next;
    uint32_t in_use;
    uint32_t free_prev;
    uint32_t free_next;
    uint32_t payload;
};

static_assert(sizeof(HeapHeader) == kHeapHeader && sizeof(Block) == kBlockHeader);

// The largest heap: HeapSize is a u32 and every size is a multiple of kHeapStep.
constexpr uint64_t kHeapMax = 0x100000000ull - kHeapStep;

HeapHeader &header(uint8_t *heap) {
    return *reinterpret_cast<HeapHeader *>(heap);
}
const HeapHeader &header(const uint8_t *heap) {
    return *reinterpret_cast<const HeapHeader *>(heap);
}
Block &block_at(uint8_t *heap, uint32_t offset) {
    return *reinterpret_cast<Block *>(heap + offset);
}
const Block &block_at(const uint8_t *heap, uint32_t offset) {
    return *reinterpret_cast<const Block *>(heap + offset);
}

constexpr uint64_t round_up(uint64_t value, uint64_t step) {
    return (value + step - 1) / step * step;
}

uint32_t block_end(const uint8_t *heap, uint32_t offset) {
    return offset + kBlockHeader + block_at(heap, offset).payload;
}

void push_free(uint8_t *heap, uint32_t offset) {
    Block &b = block_at(heap, offset);
    HeapHeader &h = header(heap);
    b.free_prev = 0;
    b.free_next = h.free_head;
    if (b.free_next != 0) block_at(heap, b.free_next).free_prev = offset;
    h.free_head = offset;
}

void unlink_free(uint8_t *heap, uint32_t offset) {
    Block &b = block_at(heap, offset);
    if (b.free_prev != 0) {
        block_at(heap, b.free_prev).free_next = b.free_next;
    } else {
        header(heap).free_head = b.free_next;
    }
    if (b.free_next != 0) block_at(heap, b.free_next).free_prev = b.free_prev;
    b.free_prev = 0;
    b.free_next = 0;
}

// Absorbs the next block in address order when it is free.
void merge_next(uint8_t *heap, uint32_t offset) {
    Block &b = block_at(heap, offset);
    if (b.next == 0) return;
    const uint32_t next_offset = b.next;
    Block &next = block_at(heap, next_offset);
    if (next.in_use != 0) return;
    unlink_free(heap, next_offset);
    b.payload += next.payload + kBlockHeader;
    b.next = next.next;
    if (b.next != 0) block_at(heap, b.next).prev = offset;
    if (header(heap).last == next_offset) header(heap).last = offset;
}

// Cuts the payload behind the first `n` bytes off as a new free block when it can hold a header
// and at least one payload word.
void split(uint8_t *heap, uint32_t offset, uint32_t n) {
    Block &b = block_at(heap, offset);
    if (uint64_t{n} + kBlockHeader >= b.payload) return;
    const uint32_t rest_offset = offset + kBlockHeader + n;
    Block &rest = block_at(heap, rest_offset);
    rest.payload = b.payload - n - kBlockHeader;
    rest.in_use = 0;
    rest.prev = offset;
    rest.next = b.next;
    if (b.next != 0) block_at(heap, b.next).prev = rest_offset;
    b.next = rest_offset;
    b.payload = n;
    if (header(heap).last == offset) header(heap).last = rest_offset;
    push_free(heap, rest_offset);
    merge_next(heap, rest_offset);
}

uint32_t first_fit(const uint8_t *heap, uint32_t n) {
    for (uint32_t b = header(heap).free_head; b != 0; b = block_at(heap, b).free_next) {
        if (block_at(heap, b).payload >= n) return b;
    }
    return 0;
}

// n raised to a multiple of 4; false when that does not fit a payload at all.
bool round_payload(uint32_t n, uint32_t *out) {
    if (n > 0xFFFFFFFCu) return false;
    *out = (n + 3u) & ~3u;
    return true;
}

}  // namespace

// ---- Life cycle ---------------------------------------------------------------------------------

uint32_t heap_initial_size(uint64_t picture_bytes) {
    uint64_t wanted = picture_bytes / 8 + kHeapHeader;
    if (wanted > kHeapStep) wanted = kHeapLargeStart;
    return static_cast<uint32_t>(round_up(wanted, kHeapStep));
}

uint8_t *heap_create(uint32_t size) {
    if (size < kHeapHeader + kBlockHeader || (size & 3u) != 0) return nullptr;
    auto *heap = static_cast<uint8_t *>(z::platform::heap_calloc(size, 1));
    if (heap == nullptr) return nullptr;
    HeapHeader &h = header(heap);
    h.size = size;
    h.last = kHeapHeader;
    h.free_head = kHeapHeader;
    block_at(heap, kHeapHeader).payload = size - kHeapHeader - kBlockHeader;
    return heap;
}

void heap_release(uint8_t *&heap) {
    std::free(heap);
    heap = nullptr;
}

// ---- Allocator ----------------------------------------------------------------------------------

uint32_t heap_allocate(uint8_t *&heap, uint32_t n) {
    if (!round_payload(n, &n)) return 0;
    uint32_t b = heap != nullptr ? first_fit(heap, n) : 0;
    if (b == 0) {
        if (!heap_grow(heap, n)) return 0;
        b = first_fit(heap, n);
        if (b == 0) return 0;
    }
    block_at(heap, b).in_use = 1;
    unlink_free(heap, b);
    split(heap, b, n);
    return b;
}

void heap_free(uint8_t *heap, uint32_t offset) {
    if (heap == nullptr || offset == 0) return;
    Block &b = block_at(heap, offset);
    push_free(heap, offset);
    b.in_use = 0;
    merge_next(heap, offset);
    if (b.prev != 0 && block_at(heap, b.prev).in_use == 0) merge_next(heap, b.prev);
}

uint32_t heap_reallocate(uint8_t *&heap, uint32_t offset, uint32_t n, bool keep_payload) {
    if (offset == 0) return heap_allocate(heap, n);
    if (!round_payload(n, &n)) return 0;
    const Block &b = block_at(heap, offset);
    if (n <= b.payload) {
        split(heap, offset, n);
        return offset;
    }
    if (b.next != 0) {
        const Block &next = block_at(heap, b.next);
        if (next.in_use == 0 && uint64_t{b.payload} + next.payload + kBlockHeader >= n) {
            merge_next(heap, offset);
            split(heap, offset, n);
            return offset;
        }
    }
    const uint32_t old_payload = b.payload;
    const uint32_t moved = heap_allocate(heap, n);  // may move the heap
    if (moved == 0) return 0;
    if (keep_payload) {
        std::memcpy(heap_payload(heap, moved), heap_payload(heap, offset), old_payload);
    }
    heap_free(heap, offset);
    return moved;
}

bool heap_grow(uint8_t *&heap, uint32_t n) {
    if (heap == nullptr) {
        const uint64_t size = round_up(uint64_t{n} + kHeapHeader + kBlockHeader, kHeapStep);
        if (size > kHeapMax) return false;
        heap = heap_create(static_cast<uint32_t>(size));
        return heap != nullptr;
    }
    const uint32_t old_size = header(heap).size;
    const uint32_t last = header(heap).last;
    const bool last_free = block_at(heap, last).in_use == 0;
    const uint64_t end = block_end(heap, last);
    // Measured from HeapSize, so that the slack a trim leaves behind the last block is counted
    // as not there; a free last block then takes everything up to the new end, slack included.
    const uint64_t wanted = last_free ? uint64_t{old_size} + n - block_at(heap, last).payload
                                      : uint64_t{old_size} + n + kBlockHeader;
    // A free tail larger than the request would give a size below the current one: the heap
    // never shrinks here.
    const uint64_t new_size = std::max<uint64_t>(round_up(wanted, kHeapStep), old_size);
    if (new_size > kHeapMax) return false;
    if (new_size == old_size) return true;

    auto *grown =
        static_cast<uint8_t *>(z::platform::heap_realloc(heap, static_cast<size_t>(new_size)));
    if (grown == nullptr) return false;
    heap = grown;
    std::memset(heap + old_size, 0, static_cast<size_t>(new_size - old_size));
    header(heap).size = static_cast<uint32_t>(new_size);
    if (last_free) {
        block_at(heap, last).payload = static_cast<uint32_t>(new_size - last - kBlockHeader);
        return true;
    }
    const auto added = static_cast<uint32_t>(end);
    Block &b = block_at(heap, added);
    b = Block{last, 0, 0, 0, 0, static_cast<uint32_t>(new_size - end - kBlockHeader)};
    block_at(heap, last).next = added;
    header(heap).last = added;
    push_free(heap, added);
    return true;
}

bool heap_trim(uint8_t *&heap) {
    if (heap == nullptr) return false;
    const uint32_t last = header(heap).last;
    const Block &b = block_at(heap, last);
    if (b.in_use != 0 || b.payload <= kTrimKeep) return false;
    // HeapSize - payload + 152 for a heap without slack; measured from the block so that repeated
    // trims keep the slack at one header instead of adding one each time.
    const uint32_t new_size = last + kBlockHeader + kTrimKeep + kBlockHeader;
    auto *trimmed = static_cast<uint8_t *>(z::platform::heap_realloc(heap, new_size));
    if (trimmed == nullptr) return false;
    heap = trimmed;
    block_at(heap, last).payload = kTrimKeep;
    header(heap).size = new_size;
    return true;
}

// ---- Inspection ---------------------------------------------------------------------------------

uint32_t heap_size(const uint8_t *heap) {
    return heap != nullptr ? header(heap).size : 0;
}

uint32_t heap_payload_size(const uint8_t *heap, uint32_t block) {
    return block_at(heap, block).payload;
}

uint32_t heap_last_free_payload(const uint8_t *heap) {
    if (heap == nullptr) return 0;
    const Block &b = block_at(heap, header(heap).last);
    return b.in_use == 0 ? b.payload : 0;
}

bool heap_check(const uint8_t *heap, uint32_t *out_in_use) {
    *out_in_use = 0;
    if (heap == nullptr) return false;
    const HeapHeader &h = header(heap);
    uint32_t expected = kHeapHeader;
    uint32_t prev = 0;
    uint32_t free_blocks = 0;
    bool prev_free = false;
    for (uint32_t b = kHeapHeader; b != 0; b = block_at(heap, b).next) {
        if (b != expected || uint64_t{b} + kBlockHeader > h.size) return false;
        const Block &blk = block_at(heap, b);
        if (blk.prev != prev || (blk.payload & 3u) != 0) return false;
        if (uint64_t{b} + kBlockHeader + blk.payload > h.size) return false;
        const bool is_free = blk.in_use == 0;
        if (is_free && prev_free) return false;
        is_free ? ++free_blocks : ++*out_in_use;
        prev_free = is_free;
        prev = b;
        expected = block_end(heap, b);
        if (blk.next == 0 && h.last != b) return false;
    }
    if (h.size - expected >= kBlockHeader + 4) return false;  // only the trim slack may follow
    uint32_t listed = 0;
    uint32_t back = 0;
    for (uint32_t b = h.free_head; b != 0; b = block_at(heap, b).free_next) {
        const Block &blk = block_at(heap, b);
        if (blk.in_use != 0 || blk.free_prev != back || ++listed > free_blocks) return false;
        back = b;
    }
    return listed == free_blocks;
}

}  // namespace z::store
