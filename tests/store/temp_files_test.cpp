// Temporary files of disk and tiled storage: nothing is left in the temporary folder by a process
// that is killed while it holds such bitmaps, and a folder that cannot take the files gives
// statuses (never a SIGBUS from a mapped page that has no block behind it).
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orvakit.h"
#include "support/storage_kinds.h"

namespace {

using orva_test::TempDirGuard;
using orva_test::ThresholdsGuard;
using orva_test::wide;

int entries(const std::string &dir) {
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
        }
        closedir(d);
    }
    return n;
}

// Tiles of 4 rows; two in memory, the rest in files.
Z_STATUS use_file_tiles(int32_t width, int32_t bpp) {
    return Z_SetMemoryThresholds(0, 0, int32_t(4 * ((width * bpp + 31) / 32 * 4)), 2, 1, 0x1C);
}

Z_STATUS fill(BitmapHandle *bm) {
    std::vector<uint8_t> rows(size_t{bm->BytesPerLine} * uint32_t(bm->Height), 0x6B);
    const int32_t n = Z_PutBitmapRow(bm, rows.data(), 0, uint32_t(rows.size()));
    return n == int32_t(rows.size()) ? Z_SUCCESS : (n < 0 ? n : Z_ERR_FILE_WRITE);
}

// Runs `body` in a child process and returns its exit status (-1 when it died of a signal).
int in_child(const std::function<int()> &body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(TempFiles, KilledProcessLeavesNothing) {
    TempDirGuard temp;
    ASSERT_FALSE(temp.path().empty());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ThresholdsGuard keep;
        BitmapHandle disk, tiled;
        char ok = 0;
        if (Z_CreateBitmap(&disk, Z_BITMAPHANDLE_SIZE, Z_MEM_DISK, 300, 200, 24, 0, nullptr, 0,
                           nullptr, 0) == Z_SUCCESS &&
            use_file_tiles(300, 24) == Z_SUCCESS &&
            Z_CreateBitmap(&tiled, Z_BITMAPHANDLE_SIZE, Z_MEM_TILED, 300, 40, 24, 0, nullptr, 0,
                           nullptr, 0) == Z_SUCCESS &&
            fill(&disk) == Z_SUCCESS && fill(&tiled) == Z_SUCCESS) {
            ok = 1;
        }
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ok, 1) << "the child could not make its bitmaps";
    // The files have no name while they are open...
    EXPECT_EQ(entries(temp.path()), 0);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // ...so nothing is left behind when their holder dies.
    EXPECT_EQ(entries(temp.path()), 0);
}

// Allocation and row writes of file-backed storage in the thread's temporary folder, which
// cannot take the files.
int file_storage_statuses(const std::string &dir) {
    ThresholdsGuard keep;
    BitmapHandle bm;
    const Z_STATUS disk = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_DISK, 1000, 1000, 24, 0,
                                         nullptr, 0, nullptr, 0);
    if (disk == Z_SUCCESS) {
        Z_FreeBitmap(&bm);
        return 11;
    }
    if (disk >= 0) return 12;
    if (use_file_tiles(1000, 24) != Z_SUCCESS) return 13;
    const Z_STATUS tiled = Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_TILED, 1000, 1000, 24, 0,
                                          nullptr, 0, nullptr, 0);
    if (tiled == Z_SUCCESS) {
        // The tiles found room elsewhere (in memory): every row is then written or refused.
        (void)fill(&bm);
        Z_FreeBitmap(&bm);
    } else if (tiled >= 0) {
        return 14;
    }
    return entries(dir) == 0 ? 0 : 15;
}

// The folder was removed after it was chosen.
TEST(TempFiles, MissingFolderGivesStatuses) {
    TempDirGuard temp;
    ASSERT_EQ(rmdir(temp.path().c_str()), 0);
    EXPECT_EQ(in_child([&] { return file_storage_statuses(temp.path()); }), 0);
    mkdir(temp.path().c_str(), 0700);  // for the guard to remove
}

TEST(TempFiles, ReadOnlyFolderGivesStatuses) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDirGuard temp;
    ASSERT_EQ(chmod(temp.path().c_str(), 0500), 0);
    EXPECT_EQ(in_child([&] { return file_storage_statuses(temp.path()); }), 0);
    chmod(temp.path().c_str(), 0700);
}

// A full folder, as a file-size limit: the files cannot get their blocks.
TEST(TempFiles, FullFolderGivesStatuses) {
    TempDirGuard temp;
    EXPECT_EQ(in_child([&] {
                  signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{64 * 1024, 64 * 1024};
                  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 20;
                  return file_storage_statuses(temp.path());
              }),
              0);
    // A disk bitmap that fits, then grows past what the folder can take.
    EXPECT_EQ(in_child([&] {
                  signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{256 * 1024, 256 * 1024};
                  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 20;
                  if (Z_SetTempDirectory(wide(temp.path() + "/").data()) != Z_SUCCESS) return 21;
                  BitmapHandle bm;
                  if (Z_CreateBitmap(&bm, Z_BITMAPHANDLE_SIZE, Z_MEM_DISK, 100, 100, 24, 0, nullptr,
                                     0, nullptr, 0) != Z_SUCCESS) {
                      return 22;
                  }
                  const Z_STATUS grow = Z_ChangeBitmapHeight(&bm, 5000);
                  const int32_t last = Z_PutBitmapRow(&bm, "x", bm.Height - 1, 1);
                  Z_FreeBitmap(&bm);
                  if (grow == Z_SUCCESS) return last == 1 ? 0 : 23;  // grown: rows must work
                  return grow < 0 ? 0 : 24;
              }),
              0);
    EXPECT_EQ(entries(temp.path()), 0);
}

}  // namespace
