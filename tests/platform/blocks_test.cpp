// Movable blocks and the pointer-addressed blocks built on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "orvakit/platform.h"
#include "platform/blocks.h"

namespace {

// Checks memory blocks from both sides: as handles, which have to be locked to get an address, and
// as plain pointers, which can be looked up to find the handle behind them. The handle tests take
// a block through allocation, nested locks, resizing and freeing, then try the stale handle. The
// pointer tests do the same through addresses and also pass in ones that are not the start of a
// block. The last test covers objects that carry their own destroy function.
bool aligned(const void *p) {
    return reinterpret_cast<uintptr_t>(p) % z::platform::kBlockAlignment == 0;
}

TEST(Blocks, LocksNestAndUnlockReports) {
    Z_HANDLE h = Z_OsBlockAlloc(Z_BLOCK_ZEROINIT, 100);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Z_OsBlockSize(h), 100u);
    EXPECT_EQ(Z_OsBlockLockCount(h), 0);
    auto *p = static_cast<uint8_t *>(Z_OsBlockLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(Z_OsBlockLock(h), p);
    EXPECT_EQ(Z_OsBlockLockCount(h), 2);
    EXPECT_EQ(Z_OsBlockFromPointer(p), h);
    // Unlock returns the number of locks still held, so two locks give 1 and then 0. One unlock
    // too many stays at 0 instead of going negative.
    EXPECT_EQ(Z_OsBlockUnlock(h), 1);
    EXPECT_EQ(Z_OsBlockUnlock(h), 0);
    EXPECT_EQ(Z_OsBlockUnlock(h), 0);  // already unlocked
    EXPECT_EQ(Z_OsBlockFree(h), 0u);
    EXPECT_EQ(Z_OsBlockSize(h), 0u);  // stale handle
    EXPECT_EQ(Z_OsBlockLock(h), nullptr);
    // Free returns 0 on success and the handle itself on failure, here because the block is
    // already gone.
    EXPECT_EQ(Z_OsBlockFree(h), h);
}

TEST(Blocks, ResizeKeepsContentsAndRekeysPointer) {
    for (uint32_t flags : {0u, Z_BLOCK_ZEROINIT}) {
        Z_HANDLE h = Z_OsBlockAlloc(0, 16);
        ASSERT_NE(h, 0u);
        auto *p = static_cast<uint8_t *>(Z_OsBlockLock(h));
        for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(i + 1);
        EXPECT_EQ(Z_OsBlockReAlloc(h, 1 << 20, flags), 0u);  // locked: refused
        Z_OsBlockUnlock(h);
        // The handle survives a resize but the address may not, so the block is locked again to
        // get a current pointer.
        ASSERT_EQ(Z_OsBlockReAlloc(h, 1 << 20, flags), h);
        EXPECT_EQ(Z_OsBlockSize(h), 1u << 20);
        auto *q = static_cast<uint8_t *>(Z_OsBlockLock(h));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(aligned(q));
        for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], i + 1);
        // Without the flag the added bytes may hold anything. The step of 4093 samples 257 of them
        // instead of testing the whole megabyte.
        if (flags & Z_BLOCK_ZEROINIT) {
            for (uint32_t i = 16; i < (1u << 20); i += 4093) EXPECT_EQ(q[i], 0) << i;
        }
        EXPECT_EQ(Z_OsBlockFromPointer(q), h);
        // A block that grew in place keeps its address, so the old one must be unknown only after
        // a move.
        if (q != p) EXPECT_EQ(Z_OsBlockFromPointer(p), 0u);
        Z_OsBlockUnlock(h);
        ASSERT_EQ(Z_OsBlockReAlloc(h, 4, 0), h);
        EXPECT_EQ(Z_OsBlockSize(h), 4u);
        EXPECT_EQ(Z_OsBlockFree(h), 0u);
    }
}

TEST(Blocks, PointerLookupRejectsForeignPointers) {
    auto *p = static_cast<uint8_t *>(Z_OsAlloc(64));
    ASSERT_NE(p, nullptr);
    void *heap = std::malloc(64);
    int local = 0;
    // Only the exact start of a block is found; addresses inside it or just before it count as
    // foreign too.
    const void *foreign[] = {nullptr, heap, &local, p + 16, p + 1, p - 16};
    for (const void *f : foreign) EXPECT_EQ(Z_OsBlockFromPointer(f), 0u) << f;
    EXPECT_EQ(Z_OsReAlloc(heap, 128), nullptr);
    EXPECT_EQ(Z_OsFree(heap), 0);  // ignored, heap block still ours to free
    std::free(heap);
    // A pointer block already counts as locked once, though the test never locked it.
    EXPECT_EQ(Z_OsBlockLockCount(Z_OsBlockFromPointer(p)), 1);
    EXPECT_EQ(Z_OsBlockLock(0), nullptr);
    EXPECT_EQ(Z_OsBlockSize(reinterpret_cast<Z_HANDLE>(&local)), 0u);
    EXPECT_EQ(Z_OsFree(p), 0);
    EXPECT_EQ(Z_OsBlockFromPointer(p), 0u);
}

TEST(Blocks, PointerBlocksLifeCycle) {
    // Counts are compared with this starting value, so blocks that were live before the test do
    // not matter.
    size_t live = z::platform::live_block_count();
    auto *p = static_cast<uint8_t *>(Z_OsAllocInit(40, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 0x5A, 40);
    EXPECT_EQ(z::platform::live_block_count(), live + 1);

    p = static_cast<uint8_t *>(Z_OsReAllocInit(p, 5000));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], 0x5A);
    for (int i = 40; i < 5000; ++i) ASSERT_EQ(p[i], 0) << i;
    p = static_cast<uint8_t *>(Z_OsReAlloc(p, 20));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p[i], 0x5A);
    EXPECT_EQ(Z_OsBlockSize(Z_OsBlockFromPointer(p)), 20u);
    EXPECT_EQ(Z_OsFree(p), 0);
    EXPECT_EQ(Z_OsFree(nullptr), 0);

    void *fresh = Z_OsReAllocInit(nullptr, 8);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::memcmp(fresh, "\0\0\0\0\0\0\0\0", 8), 0);
    Z_OsFreeDump(fresh, __FILE__, __LINE__);
    // Each chain allocates 3 bytes, grows them to 7 and frees them, with a null file name. The
    // live count at the end shows whether a step leaked.
    Z_OsFree(Z_OsReAllocDump(Z_OsAllocDump(3, nullptr, 0), 7, nullptr, 0));
    Z_OsFree(Z_OsReAllocInitDump(Z_OsAllocInitDump(3, 1, nullptr, 0), 7, nullptr, 0));
    Z_OsFree(Z_OsAlloc(0));
    EXPECT_EQ(z::platform::live_block_count(), live);
}

int g_destroyed = 0;
// Frees the object itself, so the caller must not delete it after Z_OsDeleteObject.
void destroy(Z_OsObject *o) {
    ++g_destroyed;
    delete o;
}

TEST(Blocks, DeleteObjectCallsItsOwnDestroy) {
    EXPECT_EQ(Z_OsDeleteObject(nullptr), 0);
    auto *o = new Z_OsObject{destroy, Z_OSOBJ_REGION};
    EXPECT_EQ(Z_OsDeleteObject(o), 1);
    EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
