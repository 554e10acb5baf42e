// Redirected file I/O: hook exchange, forwarders and the memory file of buffer redirection.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "orvakit.h"

namespace {

// Checks file calls that pass through replaceable per-thread hooks, and a memory file that is
// built on those hooks. The fakes store the user data they receive in g_calls, which shows what
// was installed along with them. Memory file tests start a redirection, open it through the
// ordinary forwarder, read, write and seek on that handle, then stop it to get the buffer back and
// the earlier hooks restored. g_calls is not cleared between tests, so its data is checked only
// after a call that sets it.
struct Calls {
    uintptr_t last_data = 0;
    int opens = 0;
};
Calls g_calls;

Z_HFILE fake_open(const Z_WCHAR *, int32_t, int32_t, uintptr_t data) {
    g_calls.last_data = data;
    ++g_calls.opens;
    return 42;
}
int32_t fake_read(Z_HFILE file, void *, uint32_t count, uintptr_t data) {
    g_calls.last_data = data;
    // Mixing both arguments into the result lets one value prove that each was forwarded: count 10
    // on file 3 gives 13.
    return static_cast<int32_t>(count) + static_cast<int32_t>(file);
}

// Restores the default hooks whatever a test left installed.
struct DefaultHooks : ::testing::Test {
    // GoogleTest runs this even when an ASSERT ends the test early, so a fake hook cannot leak
    // into the next test.
    void TearDown() override { Z_RedirectIO(nullptr, nullptr, nullptr, nullptr, nullptr, 0); }
};

using IoHooks = DefaultHooks;

TEST_F(IoHooks, RedirectInstallsHooksAndNullRestoresDefaults) {
    Z_RedirectIO(fake_open, fake_read, nullptr, nullptr, nullptr, 77);
    EXPECT_EQ(Z_RedirectedOpen(nullptr, 0, 0), 42);
    EXPECT_EQ(g_calls.last_data, 77u);
    EXPECT_EQ(Z_RedirectedRead(3, nullptr, 10), 13);
    // Slots given as null are the defaults: a seek on an invalid handle fails through Z_OsSeek.
    EXPECT_EQ(Z_RedirectedSeek(Z_INVALID_FILE, 0, 0), -1);

    // With every hook null the data value is still stored, which the loop below sees as 9 in all
    // five slots.
    Z_RedirectIO(nullptr, nullptr, nullptr, nullptr, nullptr, 9);
    Z_OPENHOOK open = nullptr;
    Z_CLOSEHOOK close = nullptr;
    // A null hook variable asks for the current hook without replacing it; a null pointer skips
    // that slot.
    Z_FilterIO(&open, nullptr, nullptr, nullptr, &close, nullptr, nullptr, nullptr, nullptr,
               nullptr);
    EXPECT_EQ(open, &Z_OsOpen);
    EXPECT_EQ(close, &Z_OsClose);
    uintptr_t data[5] = {};
    Z_GetFilterIOData(&data[0], &data[1], &data[2], &data[3], &data[4]);
    for (uintptr_t d : data) EXPECT_EQ(d, 9u);
}

TEST_F(IoHooks, FilterExchangesHooksAndAlwaysExchangesData) {
    Z_OPENHOOK open = fake_open;
    Z_READHOOK read = nullptr;  // reads without changing
    uintptr_t open_data = 5, seek_data = 0;
    Z_FilterIO(&open, &read, nullptr, nullptr, nullptr, &open_data, nullptr, nullptr, &seek_data,
               nullptr);
    // Each variable now holds what was installed before the call, so open has the default while
    // fake_open and its data 5 are in force.
    EXPECT_EQ(open, &Z_OsOpen);
    EXPECT_EQ(read, &Z_OsRead);
    EXPECT_EQ(open_data, 0u);
    EXPECT_EQ(seek_data, 0u);
    EXPECT_EQ(Z_RedirectedOpen(nullptr, 0, 0), 42);
    EXPECT_EQ(g_calls.last_data, 5u);
    Z_READHOOK now = nullptr;
    Z_FilterIO(nullptr, &now, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr);
    EXPECT_EQ(now, &Z_OsRead);
}

TEST_F(IoHooks, HooksArePerThread) {
    Z_RedirectIO(fake_open, nullptr, nullptr, nullptr, nullptr, 1);
    Z_OPENHOOK other = nullptr;
    // The join comes before other is checked, so the new thread has finished writing it.
    std::thread([&] {
        Z_FilterIO(&other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
    }).join();
    EXPECT_EQ(other, &Z_OsOpen);
}

using MemoryFileTest = DefaultHooks;

TEST_F(MemoryFileTest, GrowsInStepsZeroFillsGapsAndShrinksOnClose) {
    MemoryFile *mf = nullptr;
    Z_HFILE h = 0;
    // No buffer is given, so the memory file has to allocate its own block as writes arrive.
    ASSERT_EQ(Z_StartRedirectToBuffer(
                  &mf, &h, Z_MEMFILE_GROWABLE | Z_MEMFILE_SHRINK | Z_MEMFILE_WRITABLE, nullptr, 0),
              Z_SUCCESS);
    EXPECT_EQ(h, Z_MEMFILE_HANDLE);
    EXPECT_EQ(Z_RedirectedOpen(nullptr, Z_O_RDWR, 0), Z_MEMFILE_HANDLE);
    std::vector<uint8_t> bytes(32768, 0xAB);
    EXPECT_EQ(Z_RedirectedWrite(h, bytes.data(), 32768), 32768);
    EXPECT_EQ(mf->Capacity, 32768u);

    // A write past the end: the block grows to the step at or above its end, the gap reads zero.
    EXPECT_EQ(Z_RedirectedSeek(h, 40000, 0), 40000);
    EXPECT_EQ(Z_RedirectedWrite(h, "xyz", 3), 3);
    // The write ends at 40000 + 3 = 40003, past the first 32768 bytes, so the capacity becomes 2 *
    // 32768 = 65536 while Size keeps the exact end.
    EXPECT_EQ(mf->Capacity, 65536u);
    EXPECT_EQ(mf->Size, 40003u);
    EXPECT_EQ(Z_RedirectedSeek(h, 32768, 0), 32768);
    // Filled with 0xFF so that the zeros checked below must come from the read.
    std::vector<uint8_t> gap(40000 - 32768, 0xFF);
    EXPECT_EQ(Z_RedirectedRead(h, gap.data(), static_cast<uint32_t>(gap.size())),
              static_cast<int32_t>(gap.size()));
    for (uint8_t b : gap) ASSERT_EQ(b, 0);

    EXPECT_EQ(Z_RedirectedClose(h), 0);
    // Closing trims the block to the 40003 bytes in use; the MemoryFile itself stays valid until
    // the redirection is stopped.
    EXPECT_EQ(mf->Capacity, 40003u);
    void *buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(Z_StopRedirectToBuffer(mf, &buffer, &size), Z_SUCCESS);
    EXPECT_EQ(size, 40003u);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(buffer) + 40000, "xyz", 3), 0);
    // Stopping hands the grown block to the caller, who must free it.
    Z_OsFree(buffer);
}

TEST_F(MemoryFileTest, ReadsSeeksAndRefusals) {
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemoryFile *mf = nullptr;
    ASSERT_EQ(Z_StartRedirectToBuffer(&mf, nullptr, Z_MEMFILE_HOLDS_FILE, data, sizeof data),
              Z_SUCCESS);
    Z_HFILE h = Z_RedirectedOpen(nullptr, 0, 0);
    uint8_t out[16] = {};
    // Origin 2 counts from the end: 10 - 4 = 6, which leaves four bytes for the 16-byte read that
    // follows.
    EXPECT_EQ(Z_RedirectedSeek(h, -4, 2), 6);
    EXPECT_EQ(Z_RedirectedRead(h, out, 16), 4);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(Z_RedirectedRead(h, out, 16), 0);  // at the end
    // Origin 1 counts from the current position, 10 + 5 = 15. Seeking past the end is allowed, but
    // a read there fails, whereas a read exactly at the end returns 0.
    EXPECT_EQ(Z_RedirectedSeek(h, 5, 1), 15);
    EXPECT_EQ(Z_RedirectedRead(h, out, 1), -1);        // beyond the end
    EXPECT_EQ(Z_RedirectedSeek(h, -1, 0), -1);         // negative position refused
    EXPECT_EQ(Z_RedirectedSeek(h, 0, 1), 15);          // ... and the position kept
    EXPECT_EQ(Z_RedirectedSeek(h, INT32_MAX, 1), -1);  // would pass 2^31 - 1
    EXPECT_EQ(Z_RedirectedSeek(h, 0, 3), -1);
    EXPECT_EQ(Z_RedirectedRead(h, nullptr, 1), -1);
    EXPECT_EQ(Z_RedirectedRead(4, out, 1), -1);
    // A count above INT32_MAX could not be returned as a signed byte count.
    EXPECT_EQ(Z_RedirectedRead(h, out, 0x80000000u), -1);
    EXPECT_EQ(Z_RedirectedWrite(h, out, 1), -1);  // not writable
    EXPECT_EQ(Z_RedirectedClose(4), -1);
    EXPECT_EQ(Z_RedirectedClose(h), 0);
    void *buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(Z_StopRedirectToBuffer(mf, &buffer, &size), Z_SUCCESS);
    // The caller's own array comes back, not a copy, so there is nothing to free here.
    EXPECT_EQ(buffer, data);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(Z_StopRedirectToBuffer(nullptr, nullptr, nullptr), Z_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Z_StartRedirectToBuffer(nullptr, nullptr, 0, nullptr, 0), Z_ERR_INVALID_PARAMETER);
}

TEST_F(MemoryFileTest, FixedBufferGivesShortWritesAndTruncation) {
    uint8_t data[4] = {};
    MemoryFile *mf = nullptr;
    ASSERT_EQ(Z_StartRedirectToBuffer(&mf, nullptr, Z_MEMFILE_WRITABLE, data, sizeof data),
              Z_SUCCESS);
    Z_HFILE h = Z_RedirectedOpen(nullptr, 0, 0);
    EXPECT_EQ(Z_RedirectedWrite(h, "abcdef", 6), 4);  // no growth: short count
    EXPECT_EQ(Z_RedirectedSeek(h, 2, 0), 2);
    // Size drops from 4 to the position, 2, though no byte is written.
    EXPECT_EQ(Z_RedirectedWrite(h, data, 0), 0);  // truncates at the position
    EXPECT_EQ(mf->Size, 2u);
    EXPECT_EQ(Z_RedirectedSeek(h, 5, 0), 5);
    EXPECT_EQ(Z_RedirectedWrite(h, "z", 1), -1);  // starts beyond the capacity
    // A zero-count write past the capacity cannot extend the file beyond its block (a later read
    // would run past it).
    EXPECT_EQ(Z_RedirectedWrite(h, data, 0), -1);
    EXPECT_EQ(mf->Size, 2u);
    // Within the block, extending by a zero-count write zero-fills the gap.
    data[2] = data[3] = 0xEE;
    // Position 4 equals the capacity, the furthest point a zero-count write can extend to.
    EXPECT_EQ(Z_RedirectedSeek(h, 4, 0), 4);
    EXPECT_EQ(Z_RedirectedWrite(h, data, 0), 0);
    EXPECT_EQ(mf->Size, 4u);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 0);
    Z_RedirectedOpen(nullptr, Z_O_TRUNC, 0);  // a truncating open empties the file
    EXPECT_EQ(mf->Size, 0u);
    EXPECT_EQ(mf->Position, 0u);
    ASSERT_EQ(Z_StopRedirectToBuffer(mf, nullptr, nullptr), Z_SUCCESS);
}

TEST_F(MemoryFileTest, RedirectionsNestAndRestoreInReverseOrder) {
    Z_RedirectIO(fake_open, nullptr, nullptr, nullptr, nullptr, 3);
    uint8_t a[4] = {'A'}, b[4] = {'B'};
    MemoryFile *outer = nullptr, *inner = nullptr;
    ASSERT_EQ(Z_StartRedirectToBuffer(&outer, nullptr, Z_MEMFILE_HOLDS_FILE, a, 4), Z_SUCCESS);
    // Starting inner saves the hooks of outer, so inner must be stopped first for each stop to
    // restore the right set.
    ASSERT_EQ(Z_StartRedirectToBuffer(&inner, nullptr, Z_MEMFILE_HOLDS_FILE, b, 4), Z_SUCCESS);
    uintptr_t data = 0;
    Z_GetFilterIOData(nullptr, &data, nullptr, nullptr, nullptr);
    // While a memory file is active, the hooks' user data is its MemoryFile pointer, which
    // identifies the redirection on top.
    EXPECT_EQ(data, reinterpret_cast<uintptr_t>(inner));
    uint8_t c = 0;
    Z_HFILE h = Z_RedirectedOpen(nullptr, 0, 0);
    EXPECT_EQ(Z_RedirectedRead(h, &c, 1), 1);
    EXPECT_EQ(c, 'B');
    ASSERT_EQ(Z_StopRedirectToBuffer(inner, nullptr, nullptr), Z_SUCCESS);
    h = Z_RedirectedOpen(nullptr, 0, 0);
    EXPECT_EQ(Z_RedirectedRead(h, &c, 1), 1);
    // The first byte of a is read although one byte was already read through inner: each memory
    // file keeps its own position.
    EXPECT_EQ(c, 'A');
    ASSERT_EQ(Z_StopRedirectToBuffer(outer, nullptr, nullptr), Z_SUCCESS);
    // With both redirections stopped, the hook and data installed before them are back.
    EXPECT_EQ(Z_RedirectedOpen(nullptr, 0, 0), 42);
    EXPECT_EQ(g_calls.last_data, 3u);
}

TEST(WindowServices, AreAbsentOnThisPlatform) {
    BitmapHandle bm{};
    EXPECT_EQ(Z_CreateOrvaDC(&bm), 0u);
    EXPECT_EQ(Z_DeleteOrvaDC(0), 0);
    auto cb = [](uint32_t, uint32_t, void *) -> Z_STATUS { return 1; };
    EXPECT_EQ(Z_SetHotKeyCallback(0x41, 0, cb, nullptr), Z_ERR_HOTKEY_WINDOW);
    // Key 0 with a null callback gets a different error from the valid request above, so bad
    // arguments are told apart from the lack of a window.
    EXPECT_EQ(Z_SetHotKeyCallback(0, 0, nullptr, nullptr), Z_ERR_HOTKEY);
}

}  // namespace
