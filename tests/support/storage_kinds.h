// Test fixture: a bitmap in each linear storage kind, so that row-level tests run over every back
// end, plus guards for the thread settings such bitmaps need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvakit.h"

namespace orva_test {

enum class Storage {
    Conventional,  // Z_MEM_CONVENTIONAL, one block
    Caller,        // Z_MEM_USER with a buffer attached by Z_SetBitmapDataPointer
    Movable,       // a movable block (flags 0x1003, non-zero DataOffset), locked
    Disk,          // Z_MEM_DISK, one temporary file
    TiledMemory,   // tiles of kRowsPerTile rows, all in memory
    TiledFiles,  // tiles of kRowsPerTile rows: tile 0 in memory, the rest files, one view at a time
};

inline constexpr Storage kAllStorage[] = {Storage::Conventional, Storage::Caller,
                                          Storage::Movable,      Storage::Disk,
                                          Storage::TiledMemory,  Storage::TiledFiles};

// Rows per tile of the tiled kinds (the bitmap must have more rows than this to be tiled).
inline constexpr uint32_t kRowsPerTile = 3;
// DataOffset of the movable kind: rows start behind a header, as a hand-over block has them.
inline constexpr uint32_t kMovableHeader = 40;

const char *storage_name(Storage kind);

// Saves the thread's memory thresholds and restores them on destruction.
class ThresholdsGuard {
public:
    ThresholdsGuard();
    ~ThresholdsGuard();
    ThresholdsGuard(const ThresholdsGuard &) = delete;
    ThresholdsGuard &operator=(const ThresholdsGuard &) = delete;

private:
    int32_t reserve_, conv_limit_, tile_size_, conv_tiles_, tile_views_;
};

// A private temporary directory made the thread's TempDirectory for the guard's life; the
// previous directory is restored and the private one removed afterwards.
class TempDirGuard {
public:
    TempDirGuard();
    ~TempDirGuard();
    TempDirGuard(const TempDirGuard &) = delete;
    TempDirGuard &operator=(const TempDirGuard &) = delete;

    const std::string &path() const { return path_; }
    // Directory entries whose name starts with "OV".
    int named_files() const;
    // Open descriptors of this process whose file lives (or lived, before deletion) here.
    int open_files() const;

private:
    std::string path_;
    std::vector<Z_WCHAR> saved_;
};

// A bitmap allocated in `kind`; freed on destruction. Check status() before use.
class KindBitmap {
public:
    KindBitmap(Storage kind, int32_t width, int32_t height, int32_t bpp);
    ~KindBitmap();
    KindBitmap(const KindBitmap &) = delete;
    KindBitmap &operator=(const KindBitmap &) = delete;

    BitmapHandle *get() { return &bm_; }
    Z_STATUS status() const { return status_; }
    Storage kind() const { return kind_; }

private:
    Storage kind_;
    BitmapHandle bm_{};
    std::vector<uint8_t> caller_;
    Z_STATUS status_;
};

// The whole picture (Size bytes) read row by row; empty when a read fails.
std::vector<uint8_t> read_picture(BitmapHandle *bm);

// Widens an ASCII path to UTF-16 (null-terminated).
std::vector<Z_WCHAR> wide(const std::string &text);

}  // namespace orva_test
