// Redirected file I/O into memory files: nested redirections and arbitrary sequences of opens,
// reads, writes, seeks and closes with caller-chosen positions and counts. Counts never exceed the
// buffers passed; every answer must be a count within the request or a failure, the file length
// and position stay within 2^31 - 1, bytes read from a gap a write left are zero, and every block
// is released at the end.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "orvakit.h"

namespace {

constexpr Z_WCHAR kName[] = {'f', 0};

struct Level {
    MemoryFile *file = nullptr;
    Z_HFILE handle = Z_INVALID_FILE;
    void *given = nullptr;  // a block handed in; a growing file may replace it by another
};

uint32_t count(fuzz::Reader &in) {
    switch (in.u8() % 8) {
        case 0: return static_cast<uint32_t>(in.edgy_i32());
        case 1: return 40000 + in.u16();
        default: return in.u16() % 300;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Reader in(data, size);
    std::vector<Level> levels;
    std::vector<uint8_t> scratch(1 << 17);
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const uint8_t op = in.u8() % 8;
        if (op == 0 && levels.size() < 3) {
            Level l;
            const uint32_t flags = in.u8() & 0xF;
            uint32_t capacity = 0;
            if (in.u8() % 2) {
                capacity = in.u16() % 5000;
                l.given = Z_OsAlloc(capacity == 0 ? 1 : capacity);
                if (l.given == nullptr) break;
            }
            if (Z_StartRedirectToBuffer(&l.file, &l.handle, flags, l.given, capacity) != Z_SUCCESS) {
                Z_OsFree(l.given);
                continue;
            }
            levels.push_back(l);
            continue;
        }
        if (levels.empty()) continue;
        Level &top = levels.back();
        switch (op) {
            case 1: {
                const Z_HFILE f = Z_RedirectedOpen(kName, in.u8() % 2 ? Z_O_RDWR | Z_O_TRUNC : Z_O_RDWR, 0600);
                if (f != Z_INVALID_FILE) top.handle = f;
                break;
            }
            case 2: {
                uint32_t n = count(in);
                if (n > scratch.size()) n = static_cast<uint32_t>(scratch.size());
                in.bytes(scratch.data(), n % 64);
                const int32_t r = Z_RedirectedWrite(top.handle, scratch.data(), n);
                FUZZ_CHECK(r <= static_cast<int32_t>(n));
                break;
            }
            case 3: {
                uint32_t n = count(in);
                if (n > scratch.size()) n = static_cast<uint32_t>(scratch.size());
                const uint32_t before = top.file->Position, length = top.file->Size;
                const int32_t r = Z_RedirectedRead(top.handle, scratch.data(), n);
                FUZZ_CHECK(r <= static_cast<int32_t>(n));
                if (r > 0) FUZZ_CHECK(before + static_cast<uint32_t>(r) <= length);
                break;
            }
            case 4: {
                // Far positions are tried, but not written at: a file of gigabytes is the
                // fuzzer's out-of-memory, not a fault.
                const int32_t r = Z_RedirectedSeek(top.handle, in.edgy_i32(), in.u8() % 4);
                FUZZ_CHECK(r >= -1);
                if (r > (1 << 20)) Z_RedirectedSeek(top.handle, 0, 0);
                break;
            }
            case 5:
                Z_RedirectedClose(top.handle);
                break;
            case 6: {
                // Write past the end, then read the gap back: it must be zero.
                const uint32_t length = top.file->Size, gap = 1 + in.u8() % 200;
                if (length > 0x7FFFFFFFu - gap - 1 || !(top.file->Flags & Z_MEMFILE_WRITABLE)) break;
                if (Z_RedirectedSeek(top.handle, static_cast<int32_t>(length + gap), 0) < 0) break;
                const uint8_t one = 0xAB;
                if (Z_RedirectedWrite(top.handle, &one, 1) != 1) break;
                if (Z_RedirectedSeek(top.handle, static_cast<int32_t>(length), 0) < 0) break;
                const int32_t r = Z_RedirectedRead(top.handle, scratch.data(), gap);
                for (int32_t i = 0; i < r; ++i) FUZZ_CHECK(scratch[static_cast<size_t>(i)] == 0);
                break;
            }
            default: {
                void *buffer = nullptr;
                uint32_t length = 0;
                FUZZ_CHECK(Z_StopRedirectToBuffer(top.file, &buffer, &length) == Z_SUCCESS);
                Z_OsFree(buffer != nullptr ? buffer : top.given);
                levels.pop_back();
                break;
            }
        }
        if (!levels.empty()) {
            FUZZ_CHECK(levels.back().file->Size <= 0x7FFFFFFFu);
            FUZZ_CHECK(levels.back().file->Position <= 0x7FFFFFFFu);
        }
    }
    while (!levels.empty()) {
        void *buffer = nullptr;
        Z_StopRedirectToBuffer(levels.back().file, &buffer, nullptr);
        Z_OsFree(buffer != nullptr ? buffer : levels.back().given);
        levels.pop_back();
    }
    return 0;
}
