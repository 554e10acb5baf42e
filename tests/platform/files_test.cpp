// File wrappers: creation flags, read/write/seek, truncation, delete-on-close, temporary names.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "orvakit/platform.h"
#include "platform/utf16.h"

namespace {

// Runs the file wrappers against real files in a fresh folder under /tmp and checks the results
// through the wrappers and through plain POSIX calls such as stat. Paths are built as UTF-8 and
// converted to UTF-16 for the calls, and names that come back are converted the other way. Each
// fixture test gets its own folder, which is emptied and removed afterwards. The temporary name
// tests do their work in a separate thread that is joined before that cleanup.
std::u16string wide(const std::string &s) {
    std::u16string out;
    EXPECT_TRUE(z::platform::utf8_to_utf16(s.data(), s.size(), out));
    return out;
}
// Borrows the string's buffer, so the result is valid only while the string lives. A temporary
// from wide() lasts until the end of the full call expression, which is enough for the calls here.
const Z_WCHAR *w(const std::u16string &s) { return reinterpret_cast<const Z_WCHAR *>(s.c_str()); }

std::string narrow(const Z_WCHAR *s) {
    std::string out;
    EXPECT_TRUE(z::platform::utf16_to_utf8(s, out));
    return out;
}

// Any stat failure counts as absent, not just a missing name.
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The mask can only be read by replacing it, so it is put back at once. It belongs to the whole
// process, not to one thread.
mode_t current_umask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/orva_filesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Removes plain files only. A test that makes a subfolder has to remove it itself, because
    // rmdir needs an empty folder.
    void TearDown() override {
        if (DIR *d = opendir(dir_.c_str())) {
            while (dirent *e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                    unlink((dir_ + "/" + e->d_name).c_str());
                }
            }
            closedir(d);
        }
        rmdir(dir_.c_str());
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // A file holding "0123456789", open for reading and writing.
    Z_HFILE ten_bytes(const std::string &name) {
        Z_HFILE f = Z_OsCreat(w(wide(path(name))), 0);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // handle, hence EXPECT. The position is left at 10, and the caller closes the file.
        EXPECT_NE(f, Z_INVALID_FILE);
        EXPECT_EQ(Z_OsWrite(f, "0123456789", 10, 0), 10);
        return f;
    }

    std::string dir_;
};

TEST_F(Files, WriteSeekRead) {
    Z_HFILE f = ten_bytes("a");
    struct Case {
        int32_t offset, origin, position;
    };
    // The cases run in order on one handle, so those with origin 1 depend on the one before: 3 + 2
    // gives 5, then 5 - 1 gives 4. From the end, 10 - 4 gives 6.
    const Case cases[] = {
        {0, 0, 0}, {3, 0, 3}, {2, 1, 5}, {-1, 1, 4}, {0, 2, 10}, {-4, 2, 6},
        {-2, 7, 8},   // any other origin is from the end
        {-3, -1, 7},
        {20, 0, 20},  // beyond the end is allowed
        {-1, 0, -1},  // before the start fails
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Z_OsSeek(f, c.offset, c.origin, 99), c.position)
            << c.offset << " from " << c.origin;
    }
    ASSERT_EQ(Z_OsSeek(f, 6, 0, 0), 6);
    char buf[16] = {};
    // Asking for 16 bytes at position 6 of 10 gives the 4 that are left. The zeroed buffer ends
    // the string for the comparison.
    EXPECT_EQ(Z_OsRead(f, buf, sizeof buf, 0), 4);
    EXPECT_STREQ(buf, "6789");
    EXPECT_EQ(Z_OsRead(f, buf, sizeof buf, 0), 0);  // end of file
    EXPECT_EQ(Z_OsRead(f, nullptr, 4, 0), -1);
    EXPECT_EQ(Z_OsWrite(f, nullptr, 4, 0), -1);
    EXPECT_EQ(Z_OsClose(f, 0), 0);
    // Once closed, the handle is refused by each call, including a second close.
    EXPECT_EQ(Z_OsClose(f, 0), -1);
    EXPECT_EQ(Z_OsRead(f, buf, 4, 0), -1);
    EXPECT_EQ(Z_OsSeek(f, 0, 0, 0), -1);
    EXPECT_EQ(Z_OsClose(Z_INVALID_FILE, 0), -1);
}

TEST_F(Files, WriteOfZeroBytesTruncatesAtPosition) {
    Z_HFILE f = ten_bytes("t");
    ASSERT_EQ(Z_OsSeek(f, 4, 0, 0), 4);
    // The count of zero is what cuts the file at position 4; the buffer is not written. The seek
    // to the end then reports the new length, 4.
    EXPECT_EQ(Z_OsWrite(f, "ignored", 0, 0), 0);
    EXPECT_EQ(Z_OsSeek(f, 0, 2, 0), 4);
    ASSERT_EQ(Z_OsSeek(f, 0, 0, 0), 0);
    char buf[16] = {};
    EXPECT_EQ(Z_OsRead(f, buf, sizeof buf, 0), 4);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(Z_OsWrite(f, nullptr, 0, 0), 0);  // at the end: nothing to cut, null is fine
    EXPECT_EQ(Z_OsClose(f, 0), 0);
}

TEST_F(Files, Seek64BeyondFourGigabytes) {
    Z_HFILE f = ten_bytes("big");
    const int64_t five_gib = int64_t{5} << 30;
    // The offset is passed as a low and a high half: 5 GiB is 0x140000000, so the low half is
    // 0x40000000 and the high half is 1.
    EXPECT_EQ(Z_OsSeek64(f, static_cast<uint32_t>(five_gib), static_cast<int32_t>(five_gib >> 32),
                         0, 0),
              five_gib);
    EXPECT_EQ(Z_OsSeek64(f, 0xFFFFFFFFu, -1, 1, 0), five_gib - 1);  // offset -1
    EXPECT_EQ(Z_OsSeek(f, 0, 1, 0), -1);  // position does not fit 31 bits
    // Seeking far past the end did not grow the file, so its end is still at 10. Origin 7 counts
    // from the end, as in the 32-bit call.
    EXPECT_EQ(Z_OsSeek64(f, 0, 0, 7, 0), 10);
    EXPECT_EQ(Z_OsSeek64(f, 0xFFFFFFF0u, -1, 0, 0), -1);  // before the start
    EXPECT_EQ(Z_OsClose(f, 0), 0);
}

TEST_F(Files, OpenFlags) {
    std::string p = path("o");
    std::u16string wp = wide(p);
    EXPECT_EQ(Z_OsOpen(w(wp), Z_O_RDWR, 0, 0), Z_INVALID_FILE);  // must exist
    EXPECT_EQ(Z_OsOpen(nullptr, Z_O_RDWR | Z_O_CREAT, 0, 0), Z_INVALID_FILE);

    Z_HFILE f = Z_OsOpen(w(wp), Z_O_RDWR | Z_O_CREAT, Z_SHARE_READ | Z_SHARE_WRITE, 0);
    ASSERT_NE(f, Z_INVALID_FILE);
    EXPECT_EQ(Z_OsWrite(f, "abcdef", 6, 0), 6);
    Z_OsClose(f, 0);

    // Write-only: reading fails, writing works.
    f = Z_OsOpen(w(wp), Z_O_WRONLY, 0, 0);
    ASSERT_NE(f, Z_INVALID_FILE);
    char buf[8] = {};
    EXPECT_EQ(Z_OsRead(f, buf, 1, 0), -1);
    // Opening for writing does not truncate: only the first byte changes, which the read below
    // sees as "Xbcdef".
    EXPECT_EQ(Z_OsWrite(f, "X", 1, 0), 1);
    Z_OsClose(f, 0);

    // Read-only open of an existing file keeps its contents.
    f = Z_OsOpen(w(wp), Z_O_RDONLY, 0, 0);
    ASSERT_NE(f, Z_INVALID_FILE);
    EXPECT_EQ(Z_OsRead(f, buf, 8, 0), 6);
    EXPECT_EQ(std::string(buf, 6), "Xbcdef");
    EXPECT_EQ(Z_OsWrite(f, "Y", 1, 0), -1);
    Z_OsClose(f, 0);

    // 0x200 truncates an existing file; 0x100 always gives a fresh one.
    for (int32_t flags : {Z_O_RDWR | Z_O_TRUNC, Z_O_RDWR | Z_O_CREAT}) {
        // Each pass first puts data back, 10 bytes in the first and 4 in the second, so a size of
        // 0 afterwards must come from the open under test.
        f = Z_OsOpen(w(wp), Z_O_RDWR, 0, 0);
        Z_OsSeek(f, 0, 2, 0);
        Z_OsWrite(f, "more", 4, 0);
        Z_OsClose(f, 0);
        f = Z_OsOpen(w(wp), flags, 0, 0);
        ASSERT_NE(f, Z_INVALID_FILE) << flags;
        EXPECT_EQ(Z_OsSeek(f, 0, 2, 0), 0) << flags;
        Z_OsClose(f, 0);
    }
    // Truncation alone does not create a missing file.
    EXPECT_EQ(Z_OsOpen(w(wide(path("absent"))), Z_O_RDWR | Z_O_TRUNC, 0, 0), Z_INVALID_FILE);

    // Created with read access only: the file gets no write permission.
    std::string ro = path("ro");
    f = Z_OsOpen(w(wide(ro)), Z_O_RDONLY | Z_O_CREAT, 0, 0);
    ASSERT_NE(f, Z_INVALID_FILE);
    Z_OsClose(f, 0);
    struct stat st;
    ASSERT_EQ(stat(ro.c_str(), &st), 0);
    // The process mask still applies: with 022 the mode is 0444, with 077 it is 0400.
    EXPECT_EQ(st.st_mode & 0777, 0444u & ~current_umask());
}

TEST_F(Files, CreatModes) {
    std::string p = path("c");
    // The read-only attribute affects both the returned handle, which refuses writes, and the mode
    // of the file on disk.
    Z_HFILE f = Z_OsCreat(w(wide(p)), Z_ATTR_READONLY | Z_ATTR_HIDDEN | Z_ATTR_SYSTEM);
    ASSERT_NE(f, Z_INVALID_FILE);
    EXPECT_EQ(Z_OsWrite(f, "x", 1, 0), -1);  // opened for reading only
    Z_OsClose(f, 0);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    // The same path is created again below, so write permission is given back first.
    chmod(p.c_str(), 0644);

    // Replaces an old file.
    Z_HFILE g = ten_bytes("c");
    Z_OsClose(g, 0);
    f = Z_OsCreat(w(wide(p)), 0);
    ASSERT_NE(f, Z_INVALID_FILE);
    EXPECT_EQ(Z_OsSeek(f, 0, 2, 0), 0);
    Z_OsClose(f, 0);
    EXPECT_EQ(Z_OsCreat(nullptr, 0), Z_INVALID_FILE);
    EXPECT_EQ(Z_OsCreat(w(wide(path("no/such/dir"))), 0), Z_INVALID_FILE);
}

TEST_F(Files, DeleteOnCloseRemovesTheName) {
    std::string p = path("doc");
    Z_HFILE f = Z_OsCreat(w(wide(p)), Z_ATTR_DELETE_ON_CLOSE);
    ASSERT_NE(f, Z_INVALID_FILE);
    // The name is gone while the file is still open. The data stays usable through the handle
    // until it is closed, as POSIX allows for unlinked files.
    EXPECT_FALSE(exists(p));
    EXPECT_EQ(Z_OsWrite(f, "data", 4, 0), 4);
    ASSERT_EQ(Z_OsSeek(f, 0, 0, 0), 0);
    char buf[4];
    EXPECT_EQ(Z_OsRead(f, buf, 4, 0), 4);
    EXPECT_EQ(std::memcmp(buf, "data", 4), 0);
    EXPECT_EQ(Z_OsClose(f, 0), 0);
    EXPECT_FALSE(exists(p));
}

TEST_F(Files, DeleteAndNonAsciiPaths) {
    // The characters take 2, 3 and 4 bytes in UTF-8, and the last needs a surrogate pair in
    // UTF-16. Checking with the raw bytes shows that the name on disk was converted correctly.
    std::string p = path("\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80.bin");  // u-umlaut, euro, emoji
    Z_HFILE f = Z_OsCreat(w(wide(p)), 0);
    ASSERT_NE(f, Z_INVALID_FILE);
    Z_OsClose(f, 0);
    EXPECT_TRUE(exists(p));
    EXPECT_EQ(Z_OsDelete(w(wide(p))), 0);
    EXPECT_FALSE(exists(p));
    EXPECT_EQ(Z_OsDelete(w(wide(p))), -1);
    EXPECT_EQ(Z_OsDelete(nullptr), -1);

    std::u16string bad = wide(path("x"));
    // A high surrogate with nothing after it has no UTF-8 form, so each call must fail instead of
    // using an altered name.
    bad.back() = char16_t(0xD800);  // unpaired surrogate
    EXPECT_EQ(Z_OsCreat(w(bad), 0), Z_INVALID_FILE);
    EXPECT_EQ(Z_OsOpen(w(bad), Z_O_RDWR | Z_O_CREAT, 0, 0), Z_INVALID_FILE);
    EXPECT_EQ(Z_OsDelete(w(bad)), -1);
}

TEST_F(Files, TempNamesAreUniquePrivateAndInTheTempDirectory) {
    std::string dir = dir_;
    std::thread([dir] {
        // Without a trailing separator: the name still lands inside the folder.
        ASSERT_EQ(Z_SetTempDirectory(w(wide(dir))), Z_SUCCESS);
        std::set<std::string> names;
        for (int i = 0; i < 8; ++i) {
            Z_WCHAR buf[Z_MAX_PATH];
            // With no zero in the buffer beforehand, the terminator that narrow() relies on must
            // come from the call.
            std::fill(std::begin(buf), std::end(buf), Z_WCHAR{0xFFFF});
            ASSERT_EQ(Z_OsGetTempName(buf), 0);
            std::string name = narrow(buf);
            // The compared length is the folder plus the three characters of "/OV". The search
            // after it starts past that separator, so a further slash would mean a subfolder.
            ASSERT_EQ(name.compare(0, dir.size() + 3, dir + "/OV"), 0) << name;
            EXPECT_EQ(name.find('/', dir.size() + 1), std::string::npos) << name;
            struct stat st;
            // The call also creates the file, empty and accessible to its owner only, so the name
            // is already taken when the next one is asked for.
            ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_size, 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            names.insert(name);
        }
        // A set drops duplicates, so 8 entries mean that all the names differ.
        EXPECT_EQ(names.size(), 8u);
        EXPECT_EQ(Z_OsGetTempName(nullptr), Z_ERR_INVALID_PARAMETER);
    }).join();
}

TEST_F(Files, TempNameFailureLeavesAnEmptyName) {
    std::string gone = path("gone");
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    std::thread([gone] {
        ASSERT_EQ(Z_SetTempDirectory(w(wide(gone + "/"))), Z_SUCCESS);
        // The folder is removed after it was accepted, so no temporary file can be created in it.
        rmdir(gone.c_str());
        Z_WCHAR buf[Z_MAX_PATH] = {u'x', u'y', 0};
        // The result is 0 here as well, so a caller can notice the failure only by the empty name.
        // The buffer starts as "xy" to show that the call cleared it.
        EXPECT_EQ(Z_OsGetTempName(buf), 0);  // failure is not reported
        EXPECT_EQ(buf[0], 0);
    }).join();
}

}  // namespace
