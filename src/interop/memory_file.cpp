// Buffer redirection: a memory file behind the five I/O hooks, reading from and writing into one
// buffer that grows in 32 KiB steps and may be trimmed on close.
//
// Positions and counts are kept within 0 .. 2^31 - 1 (the hooks report results as signed 32-bit
// values) and every position + count sum is taken in 64 bits, so no arithmetic wraps. A write that
// starts past the end of the file zero-fills the gap, so a file never shows stale heap bytes.
#include <cstdint>
#include <cstring>

#include "interop/io_hooks.h"
#include "orvakit/interop.h"
#include "platform/status.h"

namespace z::interop {
namespace {

constexpr uint64_t kGrowStep = 32768;
constexpr uint64_t kMaxOffset = INT32_MAX;

MemoryFile *file_of(uintptr_t user_data) {
    return reinterpret_cast<MemoryFile *>(user_data);
}

Z_HFILE mem_open(const Z_WCHAR *, int32_t open_flags, int32_t, uintptr_t user_data) {
    MemoryFile *f = file_of(user_data);
    f->Position = 0;
    if (open_flags & Z_O_TRUNC) f->Size = 0;
    return Z_MEMFILE_HANDLE;
}

int32_t mem_read(Z_HFILE file, void *buffer, uint32_t count, uintptr_t user_data) {
    MemoryFile *f = file_of(user_data);
    if (buffer == nullptr || file != Z_MEMFILE_HANDLE || count > kMaxOffset) return -1;
    if (f->Position > f->Size || f->Buffer == nullptr) return -1;
    const uint32_t end = f->Size < f->Capacity ? f->Size : f->Capacity;  // Size <= Capacity
    if (f->Position > end) return 0;
    const uint32_t n = count < end - f->Position ? count : end - f->Position;
    std::memcpy(buffer, f->Buffer + f->Position, n);
    f->Position += n;
    return static_cast<int32_t>(n);
}

// Enlarges the block to hold `end` bytes, in whole steps. Failure keeps the old block.
void grow(MemoryFile &f, uint64_t end) {
    const uint64_t want = (end + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (want > UINT32_MAX) return;
    void *p = Z_OsReAlloc(f.Buffer, static_cast<uint32_t>(want));  // null buffer: a new block
    if (p == nullptr) return;
    f.Buffer = static_cast<uint8_t *>(p);
    f.Capacity = static_cast<uint32_t>(want);
}

int32_t mem_write(Z_HFILE file, const void *buffer, uint32_t count, uintptr_t user_data) {
    MemoryFile *f = file_of(user_data);
    if (buffer == nullptr || file != Z_MEMFILE_HANDLE || !(f->Flags & Z_MEMFILE_WRITABLE))
        return -1;
    if (count > kMaxOffset) return -1;
    if (count == 0) {
        // Truncation at the position. A position past the end extends the file instead: the block
        // must hold it (grown when it may grow; refused otherwise) and the gap reads as zeros, so
        // the size never passes the capacity.
        if (f->Position > f->Capacity && (f->Flags & Z_MEMFILE_GROWABLE)) grow(*f, f->Position);
        if (f->Position > f->Capacity || (f->Position > 0 && f->Buffer == nullptr)) return -1;
        if (f->Position > f->Size) std::memset(f->Buffer + f->Size, 0, f->Position - f->Size);
        f->Size = f->Position;
        return 0;
    }
    const uint64_t end = uint64_t{f->Position} + count;
    if (end > f->Capacity && (f->Flags & Z_MEMFILE_GROWABLE)) grow(*f, end);
    if (f->Position > f->Capacity || f->Buffer == nullptr) return -1;
    if (f->Position > f->Size) std::memset(f->Buffer + f->Size, 0, f->Position - f->Size);
    const uint32_t room = f->Capacity - f->Position;
    const uint32_t n = count < room ? count : room;
    std::memcpy(f->Buffer + f->Position, buffer, n);
    f->Position += n;
    if (f->Position > f->Size) f->Size = f->Position;
    return static_cast<int32_t>(n);
}

int32_t mem_seek(Z_HFILE, int32_t offset, int32_t origin, uintptr_t user_data) {
    MemoryFile *f = file_of(user_data);
    int64_t base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = f->Position;
            break;
        case 2:
            base = f->Size;
            break;
        default:
            return -1;
    }
    const int64_t position = base + offset;
    if (position < 0 || position > static_cast<int64_t>(kMaxOffset)) return -1;
    f->Position = static_cast<uint32_t>(position);
    return static_cast<int32_t>(position);
}

int32_t mem_close(Z_HFILE file, uintptr_t user_data) {
    MemoryFile *f = file_of(user_data);
    if (file != Z_MEMFILE_HANDLE) return -1;
    const uint32_t trim = Z_MEMFILE_GROWABLE | Z_MEMFILE_SHRINK;
    if (f->Size < f->Capacity && !(f->Flags & Z_MEMFILE_HOLDS_FILE) && (f->Flags & trim) == trim &&
        f->Buffer != nullptr) {
        if (void *p = Z_OsReAlloc(f->Buffer, f->Size)) {
            f->Buffer = static_cast<uint8_t *>(p);
            f->Capacity = f->Size;
        }
    }
    return 0;
}

// Exchanges the thread's hooks with the ten saved words of `f`.
void swap_hooks(MemoryFile &f) {
    filter_io({&f.SavedOpen,
               &f.SavedRead,
               &f.SavedWrite,
               &f.SavedSeek,
               &f.SavedClose,
               {&f.SavedUserData[0], &f.SavedUserData[1], &f.SavedUserData[2], &f.SavedUserData[3],
                &f.SavedUserData[4]}});
}

}  // namespace

Status start_redirect_to_buffer(MemoryFile **out_redirection, Z_HFILE *out_file, uint32_t flags,
                                void *buffer, uint32_t buffer_size) {
    if (out_redirection == nullptr) return Z_ERR_INVALID_PARAMETER;
    auto *f = static_cast<MemoryFile *>(Z_Malloc(sizeof(MemoryFile)));
    if (f == nullptr) return Z_ERR_NO_MEMORY;
    f->Buffer = static_cast<uint8_t *>(buffer);
    f->Capacity = buffer_size;
    f->Size = (flags & Z_MEMFILE_HOLDS_FILE) ? buffer_size : 0;
    f->Position = 0;
    f->Flags = flags;
    f->SavedOpen = mem_open;
    f->SavedRead = mem_read;
    f->SavedWrite = mem_write;
    f->SavedSeek = mem_seek;
    f->SavedClose = mem_close;
    for (uintptr_t &word : f->SavedUserData) word = reinterpret_cast<uintptr_t>(f);
    swap_hooks(*f);  // installs the memory-file hooks, keeps the previous ones in f
    *out_redirection = f;
    if (out_file != nullptr) *out_file = Z_MEMFILE_HANDLE;
    return Z_SUCCESS;
}

Status stop_redirect_to_buffer(MemoryFile *f, void **out_buffer, uint32_t *out_size) {
    if (f == nullptr) return Z_ERR_INVALID_PARAMETER;
    swap_hooks(*f);
    if (out_buffer != nullptr) *out_buffer = f->Buffer;
    if (out_size != nullptr) *out_size = f->Size;
    Z_Free(f);
    return Z_SUCCESS;
}

}  // namespace z::interop

extern "C" {

Z_API Z_STATUS Z_StartRedirectToBuffer(MemoryFile **out_redirection, Z_HFILE *out_file,
                                       uint32_t flags, void *buffer, uint32_t buffer_size) {
    return z::interop::start_redirect_to_buffer(out_redirection, out_file, flags, buffer,
                                                buffer_size);
}

Z_API Z_STATUS Z_StopRedirectToBuffer(MemoryFile *redirection, void **out_buffer,
                                      uint32_t *out_size) {
    return z::interop::stop_redirect_to_buffer(redirection, out_buffer, out_size);
}

}  // extern "C"
