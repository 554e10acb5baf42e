// The per-thread settings block and how a thread finds its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "orvakit/platform.h"

namespace z::platform {

// One block per thread, made on first use and freed at thread exit. Field order follows the
// documented block; StrtokPosition is this library's own addition (Z_Strtok keeps its position per
// thread).
struct ThreadSettings {
    void *UserMatchTable;
    Z_OPENHOOK OpenHook;
    Z_READHOOK ReadHook;
    Z_WRITEHOOK WriteHook;
    Z_SEEKHOOK SeekHook;
    Z_CLOSEHOOK CloseHook;
    uintptr_t HookUserData[5];  // open, read, write, seek, close
    uint32_t DefaultDitheringMethod;
    int32_t DefaultXResolution;
    int32_t DefaultYResolution;
    uint32_t DefaultMemoryType;
    int32_t ConvMemoryLimit;
    int32_t MemoryReserve;
    int32_t TileSize;
    int32_t ConvTileLimit;
    int32_t TileViewLimit;
    Z_WCHAR TempDirectory[Z_MAX_PATH];
    Z_STATUSCALLBACK StatusCallback;
    void *StatusUserData;
    Z_STATUSCALLBACK CopyStatusCallback;
    void *CopyStatusUserData;
    Z_HANDLE HotKeyWindow;
    uint32_t HotKeyCode;
    uint32_t HotKeyModifiers;
    void *HotKeyCallback;
    void *HotKeyUserData;
    uintptr_t *TlsValues;  // Z_TLS_SLOTS values
    Z_FONTCALLBACK SubstituteFontCallback;
    void *SubstituteFontUserData;
    char *StrtokPosition;
};

// The calling thread's block: created on first use; when creation fails, the process-wide
// fallback block (which carries the same defaults). Never null.
ThreadSettings &settings();

// The colour match table of colour-resolution conversion (null: none).
inline void *user_match_table() { return settings().UserMatchTable; }

// The process lock: guards the library-level slot table and the creation of the thread key.
std::mutex &process_lock();

// Process attach and detach (called from the library's constructor and destructor; the first
// call to settings() does the attach work lazily when the constructor did not run, as in a static
// link). attach_process creates the thread key and the calling thread's block and returns false
// when the key cannot be created. detach_process frees the calling thread's block and the key.
bool attach_process();
void detach_process();

// Blocks currently allocated for threads (the fallback block is not counted).
size_t live_settings_blocks();

// Test hook: while set, block creation fails as if the heap were exhausted, so the fallback block
// serves. Not for production use.
void set_block_creation_fails(bool fails);

// The largest tile / contiguous-without-asking size: TileSize, or 16 MiB when it is 0 or negative.
inline uint64_t effective_tile_size(const ThreadSettings &s) {
    return s.TileSize > 0 ? static_cast<uint64_t>(s.TileSize) : 16777216u;
}

}  // namespace z::platform
