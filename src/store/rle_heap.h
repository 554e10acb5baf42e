// The bitmap heap of compressed storage: one growable block from the process heap that holds the
// run lists of all rows, managed by a first-fit allocator of its own.
//
// Everything inside the heap is addressed by byte offsets from its start, so the block may move
// when it grows: a pointer into the heap is valid only until the next call that can grow it
// (heap_allocate, heap_reallocate, heap_grow, heap_trim). Offset 0 means "none" (no block starts
// there).
//
// Layout (all fields u32, host order):
//   heap header   0 HeapSize, 4 LastBlock (offset of the last block in address order),
//                 8 FreeHead (first block of the free list, 0 = none); blocks start at 12
//   block header  0 PrevBlock, 4 NextBlock (address order, 0 = none), 8 InUse,
//                 12 FreePrev, 16 FreeNext (free list), 20 PayloadSize (a multiple of 4);
//                 the payload follows the 24 header bytes
//
// Policy: first fit over the free list; a block larger than asked is split when the remainder
// can hold a header and a payload; free neighbours are merged at once; the heap grows in steps of
// kHeapStep and shrinks only through heap_trim.
//
// Contents:
//   constants     kHeapHeader, kBlockHeader, kHeapStep, kTrimKeep
//   life cycle    heap_initial_size, heap_create, heap_release
//   allocator     heap_allocate, heap_free, heap_reallocate, heap_grow, heap_trim
//   inspection    heap_size, heap_payload, heap_payload_size, heap_last_free_payload,
//                 heap_check
#pragma once

#include <cstdint>

namespace z::store {

constexpr uint32_t kHeapHeader = 12;
constexpr uint32_t kBlockHeader = 24;
constexpr uint32_t kHeapStep = 262144;         // growth granule, 256 KiB
constexpr uint32_t kHeapLargeStart = 4194304;  // first size of a heap for a large picture
constexpr uint32_t kTrimKeep = 128;            // payload a trimmed free tail keeps

// The first size of the heap of a picture of `picture_bytes` (BytesPerLine x Height):
// picture_bytes / 8 + 12 when that is at most 256 KiB, else 4 MiB, raised to a multiple of 256 KiB.
uint32_t heap_initial_size(uint64_t picture_bytes);

// A zero-filled heap of `size` bytes (a multiple of 4, at least kHeapHeader + kBlockHeader) with
// one free block at offset 12 holding the rest. Null when the memory is not there.
uint8_t *heap_create(uint32_t size);

// Frees the heap and nulls the pointer; null is ignored.
void heap_release(uint8_t *&heap);

// A block with at least `n` payload bytes (n raised to a multiple of 4), growing the heap when no
// free block fits. Returns its offset, 0 on failure (the heap is then unchanged).
uint32_t heap_allocate(uint8_t *&heap, uint32_t n);

// Returns a block to the free list and merges it with free neighbours. Offset 0 is ignored.
void heap_free(uint8_t *heap, uint32_t block);

// Resizes a block's payload to at least `n` bytes, in place when it or its free successor is
// large enough, else by moving to a new block (copying the old payload when `keep_payload`).
// Offset 0 allocates. Returns the (possibly new) offset, 0 on failure (the old block is then
// untouched).
uint32_t heap_reallocate(uint8_t *&heap, uint32_t block, uint32_t n, bool keep_payload = true);

// Makes room for a payload of `n` bytes at the end of the heap: the last block, when free, takes
// the new space, else a new free block is appended. The new size is a multiple of kHeapStep and
// never below the current size (a large free tail needs no growth). A null heap is created as a
// fresh one large enough. False when the memory is not there or the size would pass 4 GiB.
bool heap_grow(uint8_t *&heap, uint32_t n);

// Cuts a free tail of more than kTrimKeep payload bytes down to kTrimKeep. True when the heap
// became smaller.
bool heap_trim(uint8_t *&heap);

uint32_t heap_size(const uint8_t *heap);
inline uint8_t *heap_payload(uint8_t *heap, uint32_t block) {
    return heap + block + kBlockHeader;
}
inline const uint8_t *heap_payload(const uint8_t *heap, uint32_t block) {
    return heap + block + kBlockHeader;
}
uint32_t heap_payload_size(const uint8_t *heap, uint32_t block);

// Payload of the last block when it is free, else 0.
uint32_t heap_last_free_payload(const uint8_t *heap);

// Walks both lists and checks every link, size and the rule that no two free blocks touch.
// `out_in_use` receives the number of blocks in use. For tests and debugging.
bool heap_check(const uint8_t *heap, uint32_t *out_in_use);

}  // namespace z::store
