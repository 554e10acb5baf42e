// The setting exports: defaults, memory thresholds, temporary folder, callbacks. Each reads or
// writes the calling thread's block only.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/settings.h"
#include "platform/utf16.h"

using z::platform::settings;
using z::platform::ThreadSettings;

namespace {

// True when `path` (fewer than Z_MAX_PATH units) converts cleanly and names a directory.
bool names_directory(const Z_WCHAR *path, size_t length) {
    std::string narrow;
    // An unpaired surrogate, a zero unit or lack of memory fails the conversion; an empty path
    // converts but is refused here as well.
    if (!z::platform::utf16_to_utf8(path, length, narrow) || narrow.empty()) return false;
    struct stat st;
    // stat follows symbolic links, so a link that leads to a directory is accepted.
    return stat(narrow.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" {

// Hands back the value it replaces, so a caller can change the resolution for one operation and
// put it back afterwards. The first call on a fresh block returns 150, the default from
// apply_defaults.
int32_t Z_SetDefaultXResolution(int32_t value) {
    ThreadSettings &s = settings();
    int32_t old = s.DefaultXResolution;
    s.DefaultXResolution = value;
    return old;
}

int32_t Z_GetDefaultXResolution(void) { return settings().DefaultXResolution; }

int32_t Z_SetDefaultYResolution(int32_t value) {
    ThreadSettings &s = settings();
    int32_t old = s.DefaultYResolution;
    s.DefaultYResolution = value;
    return old;
}

int32_t Z_GetDefaultYResolution(void) { return settings().DefaultYResolution; }

Z_STATUS Z_DefaultDithering(uint32_t method) {
    // Methods 0 to 8 pass; the parameter is unsigned, so the upper bound is the whole check. A
    // refused method leaves the stored one in place, which is 7 in a fresh block.
    if (method > 8) return Z_ERR_INVALID_PARAMETER;
    settings().DefaultDitheringMethod = method;
    return Z_SUCCESS;
}

uint32_t Z_GetDefaultDithering(void) { return settings().DefaultDitheringMethod; }

Z_STATUS Z_SetDefaultMemoryType(uint32_t type) {
    // Tested by equality, so exactly these two values are accepted, and a refused one leaves the
    // block as it was.
    if (type != Z_MEM_CONVENTIONAL && type != Z_MEM_DISK) return Z_ERR_INVALID_PARAMETER;
    settings().DefaultMemoryType = type;
    return Z_SUCCESS;
}

Z_STATUS Z_GetDefaultMemoryType(uint32_t *out_type) {
    if (out_type == nullptr) return Z_ERR_INVALID_PARAMETER;
    *out_type = settings().DefaultMemoryType;
    return Z_SUCCESS;
}

Z_STATUS Z_SetMemoryThresholds(int32_t reserve, int32_t conv_limit, int32_t tile_size,
                               int32_t conv_tiles, int32_t tile_views, uint32_t mask) {
    ThreadSettings &s = settings();
    // Tested and stored one at a time: a failure keeps the values stored before it.
    struct Step {
        // Selects the threshold in the caller's mask; a clear bit means that its argument is
        // neither checked nor stored.
        uint32_t bit;
        int32_t value;
        // Smallest accepted value, itself included. Tile size stops at 0, which
        // effective_tile_size reads as 16 MiB, while the others may go down to -100.
        int32_t minimum;
        // Points into the calling thread's settings block, so storing through it changes the live
        // setting at once.
        int32_t *field;
    };
    const Step steps[] = {
        {Z_THRESHOLD_RESERVE, reserve, -100, &s.MemoryReserve},
        {Z_THRESHOLD_CONV_LIMIT, conv_limit, -100, &s.ConvMemoryLimit},
        {Z_THRESHOLD_TILE_SIZE, tile_size, 0, &s.TileSize},
        {Z_THRESHOLD_CONV_TILES, conv_tiles, -100, &s.ConvTileLimit},
        {Z_THRESHOLD_TILE_VIEWS, tile_views, -100, &s.TileViewLimit},
    };
    // Table order decides what survives a failure. With the reserve and tile size bits set,
    // reserve 10 and tile size -1, MemoryReserve becomes 10 and the call then returns
    // Z_ERR_INVALID_PARAMETER.
    for (const Step &step : steps) {
        if ((mask & step.bit) == 0) continue;
        if (step.value < step.minimum) return Z_ERR_INVALID_PARAMETER;
        *step.field = step.value;
    }
    return Z_SUCCESS;
}

// Each pointer is optional, so a caller can ask for a single threshold and pass null for the rest.
void Z_GetMemoryThresholds(int32_t *out_reserve, int32_t *out_conv_limit, int32_t *out_tile_size,
                           int32_t *out_conv_tiles, int32_t *out_tile_views) {
    const ThreadSettings &s = settings();
    if (out_reserve != nullptr) *out_reserve = s.MemoryReserve;
    if (out_conv_limit != nullptr) *out_conv_limit = s.ConvMemoryLimit;
    if (out_tile_size != nullptr) *out_tile_size = s.TileSize;
    if (out_conv_tiles != nullptr) *out_conv_tiles = s.ConvTileLimit;
    if (out_tile_views != nullptr) *out_tile_views = s.TileViewLimit;
}

Z_STATUS Z_SetTempDirectory(const Z_WCHAR *path) {
    if (path == nullptr) return Z_ERR_INVALID_PARAMETER;
    // Measure only as far as the field can hold, so an unterminated buffer is not overrun far.
    size_t length = 0;
    while (length < Z_MAX_PATH && path[length] != 0) ++length;
    // A length of Z_MAX_PATH means that no terminator was found within the field's size. That test
    // comes first, so such a buffer is never converted or looked up on disk.
    if (length >= Z_MAX_PATH || !names_directory(path, length)) return Z_ERR_INVALID_PARAMETER;
    ThreadSettings &s = settings();
    // Clearing the whole field first removes the tail of a longer old path and supplies the
    // terminator, for which the length check has kept at least one unit free.
    std::memset(s.TempDirectory, 0, sizeof s.TempDirectory);
    std::memcpy(s.TempDirectory, path, length * sizeof(Z_WCHAR));
    return Z_SUCCESS;
}

Z_STATUS Z_GetTempDirectory(Z_WCHAR *buffer, uint32_t count) {
    if (buffer == nullptr) return Z_ERR_INVALID_PARAMETER;
    const Z_WCHAR *dir = settings().TempDirectory;
    uint32_t i = 0;
    // Both loops share i, so exactly count units are written. With "/tmp/" stored and count 8,
    // five units are copied and three zeros follow.
    for (; i < count && i < Z_MAX_PATH && dir[i] != 0; ++i) buffer[i] = dir[i];
    for (; i < count; ++i) buffer[i] = 0;
    return Z_SUCCESS;
}

// Stores just the pointer: free_block does not release the table at thread exit, so it stays the
// caller's to manage and must outlive its use through user_match_table.
void *Z_SetUserMatchTable(void *table) {
    ThreadSettings &s = settings();
    void *old = s.UserMatchTable;
    s.UserMatchTable = table;
    return old;
}

// The old pair goes out before the new one is stored, which lets one call swap and save.
// SuspendStatus depends on this: it installs null while saving the old pair, then restores that
// pair with null out pointers.
void Z_SetStatusCallBack(Z_STATUSCALLBACK callback, void *user_data,
                         Z_STATUSCALLBACK *out_old_callback, void **out_old_user_data) {
    ThreadSettings &s = settings();
    if (out_old_callback != nullptr) *out_old_callback = s.StatusCallback;
    if (out_old_user_data != nullptr) *out_old_user_data = s.StatusUserData;
    s.StatusCallback = callback;
    s.StatusUserData = user_data;
}

Z_STATUSCALLBACK Z_GetStatusCallBack(void **out_user_data) {
    const ThreadSettings &s = settings();
    if (out_user_data != nullptr) *out_user_data = s.StatusUserData;
    return s.StatusCallback;
}

// Works on a pair of fields separate from the status callback's, so SuspendStatus does not silence
// this one. Progress reports through it when constructed with copy set.
void Z_SetCopyStatusCallBack(Z_STATUSCALLBACK callback, void *user_data,
                             Z_STATUSCALLBACK *out_old_callback, void **out_old_user_data) {
    ThreadSettings &s = settings();
    if (out_old_callback != nullptr) *out_old_callback = s.CopyStatusCallback;
    if (out_old_user_data != nullptr) *out_old_user_data = s.CopyStatusUserData;
    s.CopyStatusCallback = callback;
    s.CopyStatusUserData = user_data;
}

Z_STATUSCALLBACK Z_GetCopyStatusCallBack(void **out_user_data) {
    const ThreadSettings &s = settings();
    if (out_user_data != nullptr) *out_user_data = s.CopyStatusUserData;
    return s.CopyStatusCallback;
}

// Unlike the status setters, this does not return the previous pair; a caller that wants to
// restore it must fetch it with Z_VecGetSubstituteFontCallback beforehand.
Z_STATUS Z_VecSetSubstituteFontCallback(Z_FONTCALLBACK callback, void *user_data) {
    ThreadSettings &s = settings();
    s.SubstituteFontCallback = callback;
    s.SubstituteFontUserData = user_data;
    return Z_SUCCESS;
}

Z_STATUS Z_VecGetSubstituteFontCallback(Z_FONTCALLBACK *out_callback, void **out_user_data) {
    // Both pointers are required and are checked before either is written, so a refused call
    // leaves the caller's variables untouched.
    if (out_callback == nullptr || out_user_data == nullptr) return Z_ERR_INVALID_PARAMETER;
    const ThreadSettings &s = settings();
    *out_callback = s.SubstituteFontCallback;
    *out_user_data = s.SubstituteFontUserData;
    return Z_SUCCESS;
}

}  // extern "C"
