// Disk storage and the mapping primitives: file sizes, space reservation, resizing, row
// transfer failures and removal of the temporary files.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rows/row_access.h"
#include "store/backends.h"
#include "store/storage_map.h"
#include "support/storage_kinds.h"

// While g_link_target is set, every new temporary name is replaced by a symbolic link to it right
// after its exclusive creation, as a process racing the library in a shared folder would.
namespace {
// Borrowed, not copied: the string must outlive the time the pointer is set. Null turns the
// replacement off.
const char *g_link_target = nullptr;
int g_links_planted = 0;
}  // namespace

// Having the C library's name and C linkage, this definition is meant to take the library's calls
// too. RTLD_NEXT looks up the next definition after this one, so the real function still does the
// creation and the call does not recurse.
extern "C" int mkostemp(char *name, int flags) {
    using Real = int (*)(char *, int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkostemp"));
    const int fd = real(name, flags);
    // The name has to be unlinked first, since symlink fails on one that exists. The descriptor
    // still refers to the file just created, so code that goes on with it is unaffected; only code
    // that uses the name again reaches the target.
    if (fd >= 0 && g_link_target != nullptr && unlink(name) == 0 &&
        symlink(g_link_target, name) == 0) {
        // Counted only when both steps worked, so a test can tell that links really were in place.
        ++g_links_planted;
    }
    return fd;
}

namespace orva_test {
namespace {

using z::store::StorageMap;

// Asks through the descriptor, because these files have no name to give to stat.
struct stat file_stat(Z_HFILE file) {
    struct stat st {};
    fstat(z::store::file_descriptor(file), &st);
    return st;
}

TEST(DiskStorage, FileHoldsTheRowsAndOneByteMoreUntilItsLengthIsSet) {
    TempDirGuard dir;
    KindBitmap k(Storage::Disk, 100, 10, 8);  // 10 rows of 100 bytes
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    EXPECT_EQ(bm->Flags & Z_FLAG_STORAGE_MASK, 0x5u);
    EXPECT_EQ(bm->Data, nullptr);
    const auto file = static_cast<Z_HFILE>(bm->StorageHandle);
    // 100 pixels of 8 bits make 100 bytes a row, so 10 * 100 + 1 = 1001.
    EXPECT_EQ(file_stat(file).st_size, 1001);
    EXPECT_EQ(dir.open_files(), 1);
    EXPECT_EQ(dir.named_files(), 0);

    std::vector<uint8_t> rows(400);
    // With the step of 7 the values repeat only after 256 bytes, so the 100-byte rows differ: row
    // 0 starts with 0, row 1 with 700 mod 256 = 188. Swapped rows would show.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7);
    // The last argument counts bytes, not rows: 400 bytes from row 0 on fill rows 0 to 3 in one
    // call.
    ASSERT_EQ(Z_PutBitmapRow(bm, rows.data(), 0, 400), 400);
    EXPECT_EQ(z::store::set_file_length(file, 400), 0);
    EXPECT_EQ(file_stat(file).st_size, 400);
    std::vector<uint8_t> back(400);
    EXPECT_EQ(Z_GetBitmapRow(bm, back.data(), 0, 400), 400);
    EXPECT_EQ(back, rows);

    Z_FreeBitmap(bm);
    EXPECT_EQ(dir.open_files(), 0);
    EXPECT_EQ(dir.named_files(), 0);
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Regression case: the storage file was created exclusively, closed and opened again by name, so
// a link planted in between was followed and its target truncated and overwritten. The file in
// use is the one created, mode 0600, close-on-exec, with no name left; a planted link leads
// nowhere.
TEST(DiskStorage, TemporaryFilesAreNeverReopenedByName) {
    TempDirGuard dir;
    const std::string victim = dir.path() + "/victim";
    { std::ofstream(victim, std::ios::binary) << "keep me"; }
    // Armed only while the two bitmaps are made. It is cleared before the first ASSERT, which may
    // leave the test early and destroy the string it points into.
    g_link_target = victim.c_str();
    g_links_planted = 0;
    KindBitmap disk(Storage::Disk, 64, 16, 8);
    KindBitmap tiles(Storage::TiledFiles, 64, 16, 8);
    g_link_target = nullptr;
    ASSERT_EQ(disk.status(), Z_SUCCESS);
    ASSERT_EQ(tiles.status(), Z_SUCCESS);
    // At least one link for each bitmap; without this check the test would also pass if the
    // replacement had never run.
    EXPECT_GE(g_links_planted, 2);

    std::vector<uint8_t> rows(64 * 16);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13 + 1);
    for (BitmapHandle *bm : {disk.get(), tiles.get()}) {
        ASSERT_EQ(Z_PutBitmapRow(bm, rows.data(), 0, 1024), 1024);
        std::vector<uint8_t> back(1024);
        ASSERT_EQ(Z_GetBitmapRow(bm, back.data(), 0, 1024), 1024);
        EXPECT_EQ(back, rows);
    }
    EXPECT_TRUE(file_text(victim) == "keep me") << "the link target was written";

    const struct stat st = file_stat(static_cast<Z_HFILE>(disk.get()->StorageHandle));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A link count of 0 on an open file means that no directory entry leads to it.
    EXPECT_EQ(st.st_nlink, 0u);
    const int fd = z::store::file_descriptor(static_cast<Z_HFILE>(disk.get()->StorageHandle));
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    unlink(victim.c_str());
}

TEST(DiskStorage, AHeightChangeSetsTheFileLengthAndKeepsTheRows) {
    TempDirGuard dir;
    struct Case {
        int32_t to;
        off_t length;  // the file afterwards (the extra byte of allocation is gone)
    };
    // Shrinking, doubling, growing by one row, and no change. A real change gives exactly rows *
    // 100 bytes, as 11 * 100 = 1100; the unchanged height leaves the file at its first 1001.
    for (const Case c : {Case{4, 400}, Case{20, 2000}, Case{11, 1100}, Case{10, 1001}}) {
        SCOPED_TRACE("10 -> " + std::to_string(c.to) + " rows");
        KindBitmap k(Storage::Disk, 100, 10, 8);
        ASSERT_EQ(k.status(), Z_SUCCESS);
        BitmapHandle *bm = k.get();
        std::vector<uint8_t> rows(1000);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13 + 1);
        ASSERT_EQ(Z_PutBitmapRow(bm, rows.data(), 0, 1000), 1000);

        ASSERT_EQ(Z_ChangeBitmapHeight(bm, c.to), Z_SUCCESS);
        EXPECT_EQ(bm->Height, c.to);
        EXPECT_EQ(file_stat(static_cast<Z_HFILE>(bm->StorageHandle)).st_size, c.length);
        // Only rows present both before and after can be compared: 400 bytes for 10 -> 4, but 1000
        // for 10 -> 20.
        const size_t kept = size_t(std::min(c.to, 10)) * 100;
        std::vector<uint8_t> back(kept);
        ASSERT_EQ(Z_GetBitmapRow(bm, back.data(), 0, uint32_t(kept)), int32_t(kept));
        EXPECT_EQ(back, std::vector<uint8_t>(rows.begin(), rows.begin() + kept));
        uint8_t last[100];
        // The last row of the new height must be readable in full, so a grown file has to cover
        // it. What a new row contains is not checked.
        EXPECT_EQ(Z_GetBitmapRow(bm, last, c.to - 1, 100), 100);
    }
    EXPECT_EQ(dir.open_files(), 0);
}

TEST(DiskStorage, TemporaryFilesReserveTheirBlocks) {
    TempDirGuard dir;
    // From a single byte to sizes on and just past a round boundary, where the last 3 bytes need a
    // block of their own.
    for (const uint64_t size : {1ull, 4096ull, 1ull << 20, (1ull << 20) + 3}) {
        const Z_HFILE file = z::store::create_temp_file(size);
        ASSERT_NE(file, Z_INVALID_FILE) << size;
        const struct stat st = file_stat(file);
        EXPECT_EQ(uint64_t(st.st_size), size);
        // st_blocks counts units of 512 bytes. A sparse file would pass the length check above and
        // fail here, and writing to its mapped pages could later find the disk full.
        EXPECT_GE(uint64_t(st.st_blocks) * 512, size) << size;
        Z_OsClose(file, 0);
    }
    EXPECT_EQ(dir.open_files(), 0);
    EXPECT_EQ(dir.named_files(), 0);
}

TEST(DiskStorage, RowFailuresCarryTheFileCodes) {
    TempDirGuard dir;
    KindBitmap k(Storage::Disk, 16, 4, 32);  // rows of 64 bytes
    ASSERT_EQ(k.status(), Z_SUCCESS);
    BitmapHandle *bm = k.get();
    // Kept so that the bitmap gets its own file back before it is freed.
    const Z_HANDLE real = bm->StorageHandle;
    uint8_t row[64] = {};
    uint8_t pixel[8];
    const uint32_t seg[] = {1, 3};

    // An empty read-only file: writes fail, reads come back short.
    const std::string stand_in = dir.path() + "/readonly";
    const int ro = open(stand_in.c_str(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(ro, 0);
    bm->StorageHandle = Z_HANDLE(ro);
    // Seeking past the end of an empty file is allowed, so row 1 at offset 64 is reached and the
    // failure comes from the write itself.
    EXPECT_EQ(Z_PutBitmapRow(bm, row, 1, 64), Z_ERR_FILE_WRITE);
    EXPECT_EQ(Z_PutBitmapRowSegments(bm, row, 1, 0, seg, 2, 0), Z_ERR_FILE_WRITE);
    EXPECT_EQ(Z_PutBitmapRowSegments(bm, row, 1, 0, seg, 2, 1), Z_ERR_FILE_READ);  // merges
    EXPECT_EQ(Z_GetBitmapRow(bm, row, 1, 64), 0);  // the bytes read: none
    // The same shortage that the row export reports as a count of 0 is an error here.
    EXPECT_EQ(z::rows::read_pixel_bytes(bm, pixel, 1, 2), Z_ERR_FILE_READ);

    // A handle that is no file: every access fails at the seek.
    bm->StorageHandle = Z_HANDLE(1 << 20);
    EXPECT_EQ(Z_GetBitmapRow(bm, row, 1, 64), Z_ERR_FILE_SEEK);
    EXPECT_EQ(Z_PutBitmapRowCol(bm, row, 1, 2, 4), Z_ERR_FILE_SEEK);
    EXPECT_EQ(Z_PutBitmapRowSegments(bm, row, 1, 0, seg, 2, 0), Z_ERR_FILE_SEEK);
    EXPECT_EQ(Z_PutBitmapRowSegments(bm, row, 1, 0, seg, 2, 1), Z_ERR_FILE_SEEK);
    EXPECT_EQ(z::rows::read_pixel_bytes(bm, pixel, 1, 2), Z_ERR_FILE_SEEK);

    bm->StorageHandle = real;
    close(ro);
    EXPECT_EQ(Z_GetBitmapRow(bm, row, 1, 64), 64);
}

// ---- Mapping primitives
// -----------------------------------------------------------------------------

TEST(StorageMap, PageBackedResizeKeepsTheCommonBytesAndZeroesTheRest) {
    struct Case {
        uint64_t from, to;
    };
    // Shrinking, growing within a few hundred bytes, growing over many pages, and an equal size.
    for (const Case c : {Case{1000, 500}, Case{500, 1000}, Case{300000, 700000}, Case{64, 64}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        StorageMap d{0, nullptr, 0, true};
        ASSERT_TRUE(z::store::map_storage(c.from, Z_INVALID_FILE, d));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d.View) % 32, 0u);
        auto *p = static_cast<uint8_t *>(d.View);
        // The values run from 1 to 251 and are never 0, so a kept byte cannot pass for a zeroed
        // one. The period of 251 does not divide a 4096-byte page: offset 4096 holds 81, not 1,
        // which exposes a page in the wrong place.
        for (uint64_t i = 0; i < c.from; ++i) p[i] = uint8_t(i % 251 + 1);
        ASSERT_TRUE(z::store::resize_storage(c.from, c.to, Z_INVALID_FILE, d));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d.View) % 32, 0u);
        // Resizing may move the view, so the old pointer must not be used any more.
        p = static_cast<uint8_t *>(d.View);
        for (uint64_t i = 0; i < c.to; ++i) {
            // For 500 -> 1000, bytes 0 to 499 keep the pattern and 500 to 999 must be 0; for 1000
            // -> 500 the loop ends at the new size.
            ASSERT_EQ(p[i], i < c.from ? uint8_t(i % 251 + 1) : 0) << i;
        }
        z::store::unmap_storage(d);
        EXPECT_EQ(d.Mapping, 0u);
        EXPECT_EQ(d.View, nullptr);
    }
}

TEST(StorageMap, FileBackedResizeDropsTheViewAndSetsTheLength) {
    TempDirGuard dir;
    const Z_HFILE file = z::store::create_temp_file(100);
    ASSERT_NE(file, Z_INVALID_FILE);
    StorageMap d{0, nullptr, 0, false};
    ASSERT_TRUE(z::store::map_storage(100, file, d));
    std::memset(d.View, 0x42, 100);

    // After this call d holds no mapping, so its view may not be used until map_storage runs
    // again. The next resize therefore starts from an unmapped state, which must work as well.
    ASSERT_TRUE(z::store::resize_storage(100, 300, file, d));
    EXPECT_EQ(d.Mapping, 0u);
    EXPECT_EQ(file_stat(file).st_size, 300);
    EXPECT_GE(uint64_t(file_stat(file).st_blocks) * 512, 300u);
    ASSERT_TRUE(z::store::resize_storage(300, 50, file, d));
    EXPECT_EQ(file_stat(file).st_size, 50);

    ASSERT_TRUE(z::store::map_storage(50, file, d));
    // Index 49 is the last byte left after 100 -> 300 -> 50, so the contents have come through
    // both changes in the file alone.
    EXPECT_EQ(static_cast<uint8_t *>(d.View)[49], 0x42);  // written through the first view
    z::store::unmap_storage(d);
    Z_OsClose(file, 0);
    EXPECT_EQ(dir.open_files(), 0);
}

TEST(StorageMap, FileLengthNeedsAReachablePosition) {
    // Both an invalid handle and a number with no open file behind it must give -1.
    EXPECT_EQ(z::store::set_file_length(Z_INVALID_FILE, 10), -1);
    EXPECT_EQ(z::store::set_file_length(Z_HFILE(1 << 20), 10), -1);
}

}  // namespace
}  // namespace orva_test
