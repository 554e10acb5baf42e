// Movable memory blocks and the pointer-addressed Z_OsAlloc family built on them.
//
// A handle is the address of a small descriptor that stays put for the block's life; the data it
// describes may move when the block is resized. Two registries, under one lock, make every lookup
// O(1) on average and exact: the set of live descriptors validates handles, and a map from data
// address to descriptor finds the block of a pointer. Nothing is read through a caller's pointer
// before the registry has confirmed it, so a foreign or stale pointer is refused without touching
// memory that is not ours (a header word in front of the data would have to be read first).
#include "platform/blocks.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "orvakit/platform.h"
#include "platform/alloc_fault.h"

namespace z::platform {
namespace {

struct Block {
    void *data;
    uint32_t size;
    int32_t locks;
};

struct Registry {
    std::mutex lock;
    std::unordered_set<Block *> blocks;
    std::unordered_map<const void *, Block *> by_data;
};

Registry &registry() {
    static Registry *r = new Registry;  // never destroyed: blocks may be freed during exit
    return *r;
}

void *aligned_bytes(uint32_t size) {
    void *p = nullptr;
    if (z::platform::heap_memalign(&p, kBlockAlignment, size == 0 ? 1 : size) != 0) return nullptr;
    return p;
}

// New data of `size` bytes holding the common prefix of `old` (new bytes zero when `zero`), or
// null with `old` untouched. Always a fresh aligned block: realloc keeps no alignment promise.
void *resize_bytes(void *old, uint32_t old_size, uint32_t size, bool zero) {
    void *p = aligned_bytes(size);
    if (p == nullptr) return nullptr;
    std::memcpy(p, old, old_size < size ? old_size : size);
    if (zero && size > old_size) std::memset(static_cast<char *>(p) + old_size, 0, size - old_size);
    std::free(old);
    return p;
}

Block *find_block(Registry &r, Z_HANDLE handle) {
    auto *b = reinterpret_cast<Block *>(handle);
    return r.blocks.count(b) != 0 ? b : nullptr;
}

Block *find_data(Registry &r, const void *pointer) {
    auto it = r.by_data.find(pointer);
    return it == r.by_data.end() ? nullptr : it->second;
}

Z_HANDLE alloc_block(uint32_t size, bool zero, int32_t locks) {
    auto *b = new (std::nothrow) Block{aligned_bytes(size), size, locks};
    if (b == nullptr) return 0;
    if (b->data == nullptr) {
        delete b;
        return 0;
    }
    if (zero) std::memset(b->data, 0, size);
    Registry &r = registry();
    try {
        std::lock_guard<std::mutex> guard(r.lock);
        r.blocks.insert(b);
        try {
            r.by_data.emplace(b->data, b);
        } catch (...) {
            r.blocks.erase(b);
            throw;
        }
    } catch (...) {
        std::free(b->data);
        delete b;
        return 0;
    }
    return reinterpret_cast<Z_HANDLE>(b);
}

void release_block(Registry &r, Block *b) {
    r.by_data.erase(b->data);
    r.blocks.erase(b);
    std::free(b->data);
    delete b;
}

// Resizes a registered block; the caller holds the lock. A moved block is re-keyed by reusing its
// map node, so the re-keying allocates nothing and cannot fail.
bool resize_block(Registry &r, Block *b, uint32_t size, bool zero) {
    void *p = resize_bytes(b->data, b->size, size, zero);
    if (p == nullptr) return false;
    auto node = r.by_data.extract(b->data);
    node.key() = p;
    r.by_data.insert(std::move(node));
    b->data = p;
    b->size = size;
    return true;
}

void *realloc_pointer(void *pointer, uint32_t size, bool zero) {
    if (pointer == nullptr) return Z_OsAllocInit(size, zero ? 1 : 0);
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Block *b = find_data(r, pointer);
    if (b == nullptr || !resize_block(r, b, size, zero)) return nullptr;
    return b->data;
}

}  // namespace

size_t live_block_count() {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.blocks.size();
}

}  // namespace z::platform

using namespace z::platform;

extern "C" {

Z_HANDLE Z_OsBlockAlloc(uint32_t flags, uint32_t size) {
    return alloc_block(size, (flags & Z_BLOCK_ZEROINIT) != 0, 0);
}

void *Z_OsBlockLock(Z_HANDLE block) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Block *b = find_block(r, block);
    if (b == nullptr) return nullptr;
    ++b->locks;
    return b->data;
}

int32_t Z_OsBlockUnlock(Z_HANDLE block) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Block *b = find_block(r, block);
    if (b == nullptr) return 0;
    if (b->locks > 0) --b->locks;
    return b->locks;
}

// A locked block's address is in use, so it is never moved from under its holder.
Z_HANDLE Z_OsBlockReAlloc(Z_HANDLE block, uint32_t size, uint32_t flags) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Block *b = find_block(r, block);
    if (b == nullptr || b->locks != 0) return 0;
    if (!resize_block(r, b, size, (flags & Z_BLOCK_ZEROINIT) != 0)) return 0;
    return block;
}

uint32_t Z_OsBlockSize(Z_HANDLE block) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Block *b = find_block(r, block);
    return b == nullptr ? 0 : b->size;
}

int32_t Z_OsBlockLockCount(Z_HANDLE block) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Block *b = find_block(r, block);
    return b == nullptr ? 0 : b->locks;
}

Z_HANDLE Z_OsBlockFree(Z_HANDLE block) {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Block *b = find_block(r, block);
    if (b == nullptr) return block;
    release_block(r, b);
    return 0;
}

Z_HANDLE Z_OsBlockFromPointer(const void *pointer) {
    if (pointer == nullptr) return 0;
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return reinterpret_cast<Z_HANDLE>(find_data(r, pointer));
}

void *Z_OsAlloc(uint32_t size) { return Z_OsAllocInit(size, 0); }

void *Z_OsAllocInit(uint32_t size, int32_t zero) {
    Z_HANDLE h = alloc_block(size, zero != 0, 1);
    return h == 0 ? nullptr : reinterpret_cast<Block *>(h)->data;
}

// A pointer that is no block's is ignored.
int32_t Z_OsFree(void *pointer) {
    if (pointer == nullptr) return 0;
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (Block *b = find_data(r, pointer)) release_block(r, b);
    return 0;
}

void *Z_OsReAlloc(void *pointer, uint32_t size) { return realloc_pointer(pointer, size, false); }

void *Z_OsReAllocInit(void *pointer, uint32_t size) { return realloc_pointer(pointer, size, true); }

void *Z_OsAllocDump(uint32_t size, const char *, int32_t) { return Z_OsAlloc(size); }

void *Z_OsAllocInitDump(uint32_t size, int32_t zero, const char *, int32_t) {
    return Z_OsAllocInit(size, zero);
}

int32_t Z_OsFreeDump(void *pointer, const char *, int32_t) { return Z_OsFree(pointer); }

void *Z_OsReAllocDump(void *pointer, uint32_t size, const char *, int32_t) {
    return Z_OsReAlloc(pointer, size);
}

void *Z_OsReAllocInitDump(void *pointer, uint32_t size, const char *, int32_t) {
    return Z_OsReAllocInit(pointer, size);
}

int32_t Z_OsDeleteObject(Z_OsObject *object) {
    if (object == nullptr) return 0;
    if (object->Destroy != nullptr) object->Destroy(object);
    return 1;
}

}  // extern "C"
