// Per-thread settings: defaults, isolation between threads, block life cycle, setting exports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "orvakit/platform.h"
#include "platform/settings.h"

namespace {

// Checks that each thread works on its own settings block, which starts from defaults, appears on
// first use and goes away when the thread ends. Most checks run inside a short-lived thread, so
// they begin with an untouched block and leave nothing behind for later tests. Setters are tried
// with accepted and refused values, and the getters then show whether the stored value moved. The
// temp directory tests add a real directory and file on disk, and change the process-wide TMPDIR
// variable, which is put back at the end.
std::u16string wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
// The pointer borrows the string's own buffer, so the string must outlive every use of it and stay
// unmodified.
const Z_WCHAR *w(const std::u16string &s) { return reinterpret_cast<const Z_WCHAR *>(s.c_str()); }

// Runs f to completion on a thread with no settings block yet. Joining before the return lets
// callers capture locals by reference, and the block is already released when the caller
// continues.
template <class F>
void on_new_thread(F &&f) {
    std::thread t(std::forward<F>(f));
    t.join();
}

// Checks every documented default of the calling thread's block.
void expect_defaults() {
    EXPECT_EQ(Z_GetDefaultXResolution(), 150);
    EXPECT_EQ(Z_GetDefaultYResolution(), 150);
    EXPECT_EQ(Z_GetDefaultDithering(), 7u);
    uint32_t type = 0;
    EXPECT_EQ(Z_GetDefaultMemoryType(&type), Z_SUCCESS);
    EXPECT_EQ(type, Z_MEM_CONVENTIONAL);
    int32_t v[5] = {};
    Z_GetMemoryThresholds(&v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0x7FFFFFFF);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], -100);
    EXPECT_EQ(v[4], 1);
    const auto &s = z::platform::settings();
    EXPECT_EQ(s.OpenHook, &Z_OsOpen);
    EXPECT_EQ(s.ReadHook, &Z_OsRead);
    EXPECT_EQ(s.WriteHook, &Z_OsWrite);
    EXPECT_EQ(s.SeekHook, &Z_OsSeek);
    EXPECT_EQ(s.CloseHook, &Z_OsClose);
    EXPECT_NE(s.TlsValues, nullptr);
    EXPECT_EQ(Z_GetStatusCallBack(nullptr), nullptr);
    Z_WCHAR dir[Z_MAX_PATH];
    ASSERT_EQ(Z_GetTempDirectory(dir, Z_MAX_PATH), Z_SUCCESS);
    size_t n = 0;
    while (n < Z_MAX_PATH && dir[n] != 0) ++n;
    // Guards dir[n - 1] below. A failed ASSERT leaves just this helper, so the caller still
    // carries on.
    ASSERT_GT(n, 0u);
    EXPECT_EQ(dir[0], u'/');
    EXPECT_EQ(dir[n - 1], u'/');
}

// Two separate functions, so comparing addresses tells which one is registered.
Z_STATUS cb_a(int32_t, void *) { return Z_SUCCESS; }
Z_STATUS cb_b(int32_t, void *) { return Z_SUCCESS; }

// This thread's values are moved off the defaults before the other thread looks, so a shared block
// would show up as a wrong default there. The 600 written by the other thread must likewise not
// appear here.
TEST(Settings, NewThreadSeesDefaultsAndNotOtherThreadsValues) {
    Z_SetDefaultXResolution(300);
    Z_SetDefaultYResolution(72);
    ASSERT_EQ(Z_DefaultDithering(2), Z_SUCCESS);
    ASSERT_EQ(Z_SetMemoryThresholds(-5, 1000, 4096, 3, -100, 0x1F), Z_SUCCESS);
    Z_SetStatusCallBack(cb_a, nullptr, nullptr, nullptr);

    on_new_thread([] {
        expect_defaults();
        Z_SetDefaultXResolution(600);
    });

    EXPECT_EQ(Z_GetDefaultXResolution(), 300);
    EXPECT_EQ(Z_GetDefaultYResolution(), 72);
    EXPECT_EQ(Z_GetStatusCallBack(nullptr), &cb_a);
    // This block lives on with the calling thread, so the defaults are put back for whatever runs
    // on it next.
    Z_SetDefaultXResolution(150);
    Z_SetDefaultYResolution(150);
    Z_DefaultDithering(7);
    Z_SetMemoryThresholds(0, 0x7FFFFFFF, 0, -100, 1, 0x1F);
    Z_SetStatusCallBack(nullptr, nullptr, nullptr, nullptr);
}

TEST(Settings, BlockIsFreedAtThreadExit) {
    // Without this call the block could first appear between the two counts and spoil the
    // comparison.
    z::platform::settings();  // this thread's block exists before counting
    size_t before = z::platform::live_settings_blocks();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            Z_SetDefaultXResolution(1);
            EXPECT_EQ(Z_TlsGetValue(0), 0u);
        });
    }
    // A thread's block is released as it exits, so the count is steady only after all four joins.
    for (auto &t : threads) t.join();
    EXPECT_EQ(z::platform::live_settings_blocks(), before);

    on_new_thread([before] {
        Z_GetDefaultXResolution();
        EXPECT_EQ(z::platform::live_settings_blocks(), before + 1);
    });
    EXPECT_EQ(z::platform::live_settings_blocks(), before);
}

// While creation fails, getters must still answer with the defaults and the live count must not
// move. Once the switch is cleared, the same thread gets a real block on its next call, which
// raises the count by one.
TEST(Settings, FallbackBlockCarriesDefaultsAndCreationIsRetried) {
    on_new_thread([] {
        size_t before = z::platform::live_settings_blocks();
        z::platform::set_block_creation_fails(true);
        expect_defaults();
        EXPECT_EQ(z::platform::live_settings_blocks(), before);
        z::platform::set_block_creation_fails(false);
        EXPECT_EQ(Z_GetDefaultXResolution(), 150);
        EXPECT_EQ(z::platform::live_settings_blocks(), before + 1);
    });
}

TEST(Settings, ValueSettersReturnPrevious) {
    on_new_thread([] {
        // Each setter returns the value it replaced, so the -7 stored here comes back from the
        // next call.
        EXPECT_EQ(Z_SetDefaultXResolution(-7), 150);  // no range test
        EXPECT_EQ(Z_SetDefaultXResolution(0), -7);
        EXPECT_EQ(Z_SetDefaultYResolution(96), 150);
        EXPECT_EQ(Z_GetDefaultYResolution(), 96);
        int table = 0;
        EXPECT_EQ(Z_SetUserMatchTable(&table), nullptr);
        EXPECT_EQ(z::platform::user_match_table(), &table);
        EXPECT_EQ(Z_SetUserMatchTable(nullptr), &table);
    });
}

TEST(Settings, DitheringAndMemoryTypeRanges) {
    on_new_thread([] {
        struct Case {
            uint32_t value;
            Z_STATUS dither;
            Z_STATUS memtype;
        };
        // One value is fed to both setters, whose ranges differ: 8 is the highest dithering value
        // accepted here and 9 is refused, while the memory type takes 1 and 0x80 but not 0, 4, 8
        // or 9.
        const Case cases[] = {
            {0, Z_SUCCESS, Z_ERR_INVALID_PARAMETER},
            {1, Z_SUCCESS, Z_SUCCESS},
            {4, Z_SUCCESS, Z_ERR_INVALID_PARAMETER},
            {8, Z_SUCCESS, Z_ERR_INVALID_PARAMETER},
            {9, Z_ERR_INVALID_PARAMETER, Z_ERR_INVALID_PARAMETER},
            {0x80, Z_ERR_INVALID_PARAMETER, Z_SUCCESS},
            {0xFFFFFFFFu, Z_ERR_INVALID_PARAMETER, Z_ERR_INVALID_PARAMETER},
        };
        for (const Case &c : cases) {
            // Accepted values carry over to the next case, so the old ones are read again on each
            // pass. After 8 is stored, the refused 9 must leave dithering at 8.
            uint32_t old_dither = Z_GetDefaultDithering();
            uint32_t old_type = 0;
            Z_GetDefaultMemoryType(&old_type);
            EXPECT_EQ(Z_DefaultDithering(c.value), c.dither) << c.value;
            EXPECT_EQ(Z_GetDefaultDithering(), c.dither == Z_SUCCESS ? c.value : old_dither);
            EXPECT_EQ(Z_SetDefaultMemoryType(c.value), c.memtype) << c.value;
            uint32_t type = 0;
            Z_GetDefaultMemoryType(&type);
            EXPECT_EQ(type, c.memtype == Z_SUCCESS ? c.value : old_type);
        }
        EXPECT_EQ(Z_GetDefaultMemoryType(nullptr), Z_ERR_INVALID_PARAMETER);
    });
}

TEST(Settings, MemoryThresholdsAreTestedAndStoredInOrder) {
    struct Case {
        int32_t in[5];
        uint32_t mask;
        Z_STATUS status;
        int32_t out[5];  // reserve, conv limit, tile size, conv tiles, tile views
    };
    // The defaults, in parameter order; a field that was not stored must still hold its entry.
    const int32_t d[5] = {0, 0x7FFFFFFF, 0, -100, 1};
    // Mask bit k selects parameter k, and an unselected one is neither tested nor stored. Selected
    // ones are handled in order up to the first bad value, and those stored before it stay. In the
    // first case -50 is kept, -101 fails, and the remaining three keep their defaults. Mask 0x1B
    // clears bit 2, so the -1 tile size is ignored and the call succeeds.
    const Case cases[] = {
        {{-50, -101, 5, 0, 0}, 0x1F, Z_ERR_INVALID_PARAMETER, {-50, d[1], d[2], d[3], d[4]}},
        {{-50, -101, 5, 0, 0}, 0, Z_SUCCESS, {d[0], d[1], d[2], d[3], d[4]}},
        {{-100, -100, 0, -100, -100}, 0x1F, Z_SUCCESS, {-100, -100, 0, -100, -100}},
        {{1, 2, -1, 4, 5}, 0x1F, Z_ERR_INVALID_PARAMETER, {1, 2, d[2], d[3], d[4]}},
        {{1, 2, -1, 4, 5}, 0x1B, Z_SUCCESS, {1, 2, d[2], 4, 5}},
        {{-101, 2, 3, 4, -101}, 0x0E, Z_SUCCESS, {d[0], 2, 3, 4, d[4]}},
        {{7, 7, 7, -101, 7}, 0x1F, Z_ERR_INVALID_PARAMETER, {7, 7, 7, d[3], d[4]}},
        {{7, 7, 7, 7, -101}, 0x10, Z_ERR_INVALID_PARAMETER, {d[0], d[1], d[2], d[3], d[4]}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        // A new thread per case starts from the defaults, so values stored by one case can't leak
        // into the next.
        on_new_thread([&] {
            EXPECT_EQ(Z_SetMemoryThresholds(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.mask),
                      c.status)
                << "case " << i;
            int32_t out[5];
            Z_GetMemoryThresholds(&out[0], &out[1], &out[2], &out[3], &out[4]);
            for (int k = 0; k < 5; ++k) EXPECT_EQ(out[k], c.out[k]) << "case " << i << " field " << k;
            Z_GetMemoryThresholds(nullptr, nullptr, nullptr, nullptr, nullptr);  // all skipped
        });
    }
}

TEST(Settings, CallbackPairsSwapAndReport) {
    on_new_thread([] {
        int a = 0, b = 0;
        // Both outputs start non-null, so reading null afterwards proves the call wrote them.
        Z_STATUSCALLBACK old = cb_b;
        void *old_data = &b;
        Z_SetStatusCallBack(cb_a, &a, &old, &old_data);
        EXPECT_EQ(old, nullptr);
        EXPECT_EQ(old_data, nullptr);
        Z_SetStatusCallBack(cb_b, &b, &old, &old_data);
        EXPECT_EQ(old, &cb_a);
        EXPECT_EQ(old_data, &a);
        void *data = nullptr;
        EXPECT_EQ(Z_GetStatusCallBack(&data), &cb_b);
        EXPECT_EQ(data, &b);

        // The copy pair is independent of the status pair.
        EXPECT_EQ(Z_GetCopyStatusCallBack(&data), nullptr);
        // data still held &b from the status pair, so null shows the getter overwrites it even
        // when nothing is registered.
        EXPECT_EQ(data, nullptr);
        Z_SetCopyStatusCallBack(cb_a, &a, nullptr, nullptr);
        Z_SetCopyStatusCallBack(cb_b, nullptr, &old, &old_data);
        EXPECT_EQ(old, &cb_a);
        EXPECT_EQ(old_data, &a);
        EXPECT_EQ(Z_GetCopyStatusCallBack(nullptr), &cb_b);
        EXPECT_EQ(Z_GetStatusCallBack(nullptr), &cb_b);
    });
}

Z_STATUS font_cb(void *, void *) { return Z_SUCCESS; }

TEST(Settings, SubstituteFontPair) {
    on_new_thread([] {
        int data = 0;
        Z_FONTCALLBACK cb = font_cb;
        // Filled with non-null values first, so the nulls below must come from the getter.
        void *ud = &data;
        EXPECT_EQ(Z_VecGetSubstituteFontCallback(&cb, &ud), Z_SUCCESS);
        EXPECT_EQ(cb, nullptr);
        EXPECT_EQ(ud, nullptr);
        EXPECT_EQ(Z_VecSetSubstituteFontCallback(font_cb, &data), Z_SUCCESS);
        EXPECT_EQ(Z_VecGetSubstituteFontCallback(&cb, &ud), Z_SUCCESS);
        EXPECT_EQ(cb, &font_cb);
        EXPECT_EQ(ud, &data);
        // Both outputs are required here, unlike the status getter, which accepts a null data
        // pointer.
        EXPECT_EQ(Z_VecGetSubstituteFontCallback(nullptr, &ud), Z_ERR_INVALID_PARAMETER);
        EXPECT_EQ(Z_VecGetSubstituteFontCallback(&cb, nullptr), Z_ERR_INVALID_PARAMETER);
    });
}

// Gives each test its own new directory with one plain file in it, so paths to a directory, a file
// and a missing entry can all be built.
class TempDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orva_tdXXXXXX";
        // mkdtemp replaces the six X characters in place, so tmpl holds the real path afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        file_ = dir_ + "/plain";
        FILE *f = fopen(file_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    void TearDown() override {
        // The file goes first because rmdir removes only an empty directory.
        unlink(file_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_, file_;
};

TEST_F(TempDirectory, AcceptsDirectoriesOnly) {
    on_new_thread([this] {
        std::u16string long_path = wide("/") + std::u16string(258, u'.');  // 259 units
        std::u16string too_long = long_path + u"/";                           // 260 units
        // 0xD800 opens a surrogate pair, but 'x' can't complete it, so the text is malformed
        // UTF-16.
        const Z_WCHAR bad_surrogate[] = {u'/', 0xD800, u'x', 0};
        struct Case {
            const Z_WCHAR *path;
            Z_STATUS status;
        };
        // Named locals, because the case table keeps raw pointers into these strings.
        std::u16string d = wide(dir_), f = wide(file_), missing = wide(dir_ + "/none");
        std::u16string empty;
        // The accepted path comes last, so every refused one is compared with the same starting
        // directory.
        const Case cases[] = {
            {nullptr, Z_ERR_INVALID_PARAMETER},
            {w(f), Z_ERR_INVALID_PARAMETER},
            {w(missing), Z_ERR_INVALID_PARAMETER},
            {w(empty), Z_ERR_INVALID_PARAMETER},
            {w(too_long), Z_ERR_INVALID_PARAMETER},
            {bad_surrogate, Z_ERR_INVALID_PARAMETER},
            {w(d), Z_SUCCESS},
        };
        Z_WCHAR before[Z_MAX_PATH];
        Z_GetTempDirectory(before, Z_MAX_PATH);
        for (const Case &c : cases) {
            EXPECT_EQ(Z_SetTempDirectory(c.path), c.status);
            if (c.status != Z_SUCCESS) {
                Z_WCHAR now[Z_MAX_PATH];
                Z_GetTempDirectory(now, Z_MAX_PATH);
                EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(now)),
                          std::u16string(reinterpret_cast<char16_t *>(before)));
            }
        }
        Z_WCHAR now[Z_MAX_PATH];
        Z_GetTempDirectory(now, Z_MAX_PATH);
        // A directory that was set is returned as given, with no slash appended, unlike the
        // default.
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(now)), d);
    });
}

TEST_F(TempDirectory, GetCopiesAtMostCountAndZeroFills) {
    on_new_thread([this] {
        std::u16string d = wide(dir_);  // "/tmp/orva_tdXXXXXX": 18 units
        ASSERT_EQ(Z_SetTempDirectory(w(d)), Z_SUCCESS);
        const uint32_t n = static_cast<uint32_t>(d.size());
        // The counts straddle the length n = 18. With 17 the text is cut, with 18 it fits but gets
        // no terminator, with 19 one zero follows, and with 23 five zeros do.
        for (uint32_t count : {0u, 1u, n - 1, n, n + 1, n + 5}) {
            Z_WCHAR buf[64];
            // The filler differs from both the path text and the zero fill, so a write at
            // buf[count] is noticed.
            std::fill(std::begin(buf), std::end(buf), Z_WCHAR{0xABCD});
            ASSERT_EQ(Z_GetTempDirectory(buf, count), Z_SUCCESS);
            for (uint32_t i = 0; i < count; ++i) {
                EXPECT_EQ(buf[i], i < n ? d[i] : 0) << "count " << count << " at " << i;
            }
            EXPECT_EQ(buf[count], 0xABCD) << "wrote past count " << count;
        }
        EXPECT_EQ(Z_GetTempDirectory(nullptr, 10), Z_ERR_INVALID_PARAMETER);
    });
}

TEST_F(TempDirectory, DefaultComesFromTmpdirWhenItNamesADirectory) {
    const char *saved = getenv("TMPDIR");
    // Copied now, because the changes to the environment below may invalidate the pointer getenv
    // returned.
    const std::string saved_value = saved != nullptr ? saved : "";
    struct Case {
        bool set;
        std::string tmpdir;
        std::string expected;
    };
    // The default ends in exactly one slash: it is added when TMPDIR lacks it and not doubled when
    // present. Unset, empty, missing and non-directory values all fall back to /tmp/.
    const Case cases[] = {
        {false, "", "/tmp/"},
        {true, "", "/tmp/"},
        {true, dir_, dir_ + "/"},
        {true, dir_ + "/", dir_ + "/"},
        {true, file_, "/tmp/"},           // a file, not a directory
        {true, dir_ + "/none", "/tmp/"},  // missing
    };
    for (const Case &c : cases) {
        if (c.set) {
            setenv("TMPDIR", c.tmpdir.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        // A new thread has no block yet, so its default directory is worked out from the TMPDIR
        // just set.
        on_new_thread([&c] {
            Z_WCHAR dir[Z_MAX_PATH];
            ASSERT_EQ(Z_GetTempDirectory(dir, Z_MAX_PATH), Z_SUCCESS);
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(dir)), wide(c.expected))
                << (c.set ? c.tmpdir : "(unset)");
        });
    }
    // The pointer serves only as a flag here, telling an unset variable from an empty one; the
    // text comes from the copy.
    if (saved != nullptr) {
        setenv("TMPDIR", saved_value.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

}  // namespace
