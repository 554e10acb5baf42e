// A bitmap in each linear storage kind, and the settings guards they need.
#include "storage_kinds.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace orva_test {

const char *storage_name(Storage kind) {
    switch (kind) {
        case Storage::Conventional:
            return "Conventional";
        case Storage::Caller:
            return "Caller";
        case Storage::Movable:
            return "Movable";
        case Storage::Disk:
            return "Disk";
        case Storage::TiledMemory:
            return "TiledMemory";
        case Storage::TiledFiles:
            return "TiledFiles";
    }
    // Reached only by a value outside the enumerators, since each named kind returns above.
    return "?";
}

// ---- Settings guards ----------------------------------------------------------------------------

ThresholdsGuard::ThresholdsGuard() {
    Z_GetMemoryThresholds(&reserve_, &conv_limit_, &tile_size_, &conv_tiles_, &tile_views_);
}

ThresholdsGuard::~ThresholdsGuard() {
    Z_SetMemoryThresholds(reserve_, conv_limit_, tile_size_, conv_tiles_, tile_views_, 0x1F);
}

// The buffer has one element more than the length passed to the call, so a zero is left at its
// end.
TempDirGuard::TempDirGuard() : saved_(Z_MAX_PATH + 1, 0) {
    Z_GetTempDirectory(saved_.data(), Z_MAX_PATH);
    // mkdtemp writes the chosen name into this array, so it can't be a pointer to a literal. If it
    // fails, path_ stays empty and the thread's directory is left as it was.
    char pattern[] = "/tmp/orva-rows-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        path_ = pattern;
        Z_SetTempDirectory(wide(path_ + "/").data());
    }
}

TempDirGuard::~TempDirGuard() {
    // The old setting goes back first, so the thread no longer points at the directory when it is
    // removed.
    Z_SetTempDirectory(saved_.data());
    if (path_.empty()) return;
    if (DIR *d = opendir(path_.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                unlink((path_ + "/" + e->d_name).c_str());
            }
        }
        closedir(d);
    }
    // rmdir only takes an empty directory, hence the unlinking above; a subdirectory would survive
    // unlink and keep this one in place.
    rmdir(path_.c_str());
}

int TempDirGuard::named_files() const {
    int n = 0;
    if (DIR *d = opendir(path_.c_str())) {
        while (dirent *e = readdir(d)) n += std::strncmp(e->d_name, "OV", 2) == 0;
        closedir(d);
    }
    return n;
}

int TempDirGuard::open_files() const {
    int n = 0;
    // The slash keeps a sibling whose name merely begins with path_ from matching.
    const std::string prefix = path_ + "/";
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d)) {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink adds no terminator, so one byte is held back for it. The "." and ".."
            // entries are not links and drop out at the length check.
            const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
            if (len <= 0) continue;
            target[len] = 0;
            // Linux appends " (deleted)" to the target of an unlinked file, so a prefix match
            // still counts it.
            n += std::strncmp(target, prefix.c_str(), prefix.size()) == 0;
        }
        closedir(d);
    }
    return n;
}

// ---- Bitmaps ------------------------------------------------------------------------------------

namespace {

// Builds the handle's storage fields by hand. Data stays null until the lock, whose outcome is
// read from the flags.
Z_STATUS make_movable(BitmapHandle &bm) {
    const Z_HANDLE block = Z_OsBlockAlloc(Z_BLOCK_ZEROINIT, bm.Size + kMovableHeader);
    if (block == 0) return Z_ERR_NO_MEMORY;
    bm.StorageHandle = block;
    bm.Data = nullptr;
    bm.DataOffset = kMovableHeader;
    bm.Flags = Z_FLAG_ALLOCATED | Z_FLAG_MEMORY | Z_FLAG_MOVABLE_BLOCK;
    Z_LockBitmap(&bm);
    return (bm.Flags & Z_FLAG_LOCKED) ? Z_SUCCESS : Z_ERR_NO_BITMAP;
}

Z_STATUS make_tiled(BitmapHandle &bm, bool files) {
    // Restores the thresholds on every return, so the tiny tile size applies to this one
    // allocation.
    ThresholdsGuard keep;
    // With 64 bytes per line, a tile is 3 * 64 = 192 bytes.
    const auto tile = static_cast<int32_t>(kRowsPerTile * bm.BytesPerLine);
    Z_STATUS s = files ? Z_SetMemoryThresholds(0, 0, tile, 2, 1, 0x1C)
                       : Z_SetMemoryThresholds(0, 0, tile, -100, 1, 0x1C);
    if (s != Z_SUCCESS) return s;
    s = Z_AllocateBitmap(&bm, Z_MEM_TILED);
    // An allocation that succeeds without tiling counts as a failure, so a test can't run on the
    // wrong storage kind unnoticed.
    if (s == Z_SUCCESS && !(bm.Flags & Z_FLAG_TILED)) s = Z_ERR_INVALID_PARAMETER;
    return s;
}

}  // namespace

KindBitmap::KindBitmap(Storage kind, int32_t width, int32_t height, int32_t bpp) : kind_(kind) {
    // Must come first: the cases below use the Size and BytesPerLine of the initialised handle.
    status_ = Z_InitBitmap(&bm_, Z_BITMAPHANDLE_SIZE, width, height, bpp);
    if (status_ != Z_SUCCESS) return;
    switch (kind) {
        case Storage::Conventional:
            status_ = Z_AllocateBitmap(&bm_, Z_MEM_CONVENTIONAL);
            break;
        case Storage::Caller:
            status_ = Z_AllocateBitmap(&bm_, Z_MEM_USER);
            // Sized before its pointer is handed over; resizing it later could leave the bitmap
            // with a dangling pointer.
            caller_.assign(bm_.Size, 0);
            if (status_ == Z_SUCCESS)
                status_ = Z_SetBitmapDataPointer(&bm_, caller_.data(), bm_.Size);
            break;
        case Storage::Movable:
            status_ = make_movable(bm_);
            break;
        case Storage::Disk:
            status_ = Z_AllocateBitmap(&bm_, Z_MEM_DISK);
            break;
        case Storage::TiledMemory:
            status_ = make_tiled(bm_, false);
            break;
        case Storage::TiledFiles:
            status_ = make_tiled(bm_, true);
            break;
    }
}

KindBitmap::~KindBitmap() {
    // Members are destroyed after this body, so caller_ still exists during the call.
    Z_FreeBitmap(&bm_);
}

std::vector<uint8_t> read_picture(BitmapHandle *bm) {
    std::vector<uint8_t> out(bm->Size);
    for (int32_t r = 0; r < bm->Height; ++r) {
        // Row r lands at r * BytesPerLine, so row 2 of 12-byte lines starts at byte 24. A short
        // count discards the rows already read.
        if (Z_GetBitmapRow(bm, out.data() + size_t(r) * bm->BytesPerLine, r, bm->BytesPerLine) !=
            static_cast<int32_t>(bm->BytesPerLine)) {
            return {};
        }
    }
    return out;
}

std::vector<Z_WCHAR> wide(const std::string &text) {
    std::vector<Z_WCHAR> out(text.begin(), text.end());
    // The iterator range leaves out the string's own terminator, so "ab" becomes three elements.
    out.push_back(0);
    return out;
}

}  // namespace orva_test
