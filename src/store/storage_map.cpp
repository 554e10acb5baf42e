// Mapping descriptors over page-backed memory or a file, and positioned file transfers.
#include "store/storage_map.h"

#include <fcntl.h>

#include <climits>
#include <cstring>

#include "orvakit/platform.h"
#include "platform/mapping.h"

namespace z::store {

// ---- Mappings --------------------------------------------------------------------------------

bool map_storage(uint64_t size, Z_HFILE file, StorageMap &d) {
    // On a platform with a 32-bit size_t, a larger size is refused here instead of being cut by
    // the casts below.
    if (size > SIZE_MAX) return false;
    platform::Mapping *m =
        file == Z_INVALID_FILE
            ? platform::map_anonymous(static_cast<size_t>(size), d.Align32)
            : platform::map_file(file_descriptor(file), static_cast<size_t>(size));
    if (m == nullptr) return false;
    d.Mapping = platform::to_handle(m);
    d.View = m->view;
    d.Adjust = m->adjust;
    return true;
}

void unmap_storage(StorageMap &d) {
    if (d.Mapping == 0) return;
    platform::unmap(platform::from_handle(d.Mapping));
    d.Mapping = 0;
    d.View = nullptr;
    d.Adjust = 0;
}

namespace {

// Growing touches only bytes past the old end: going from 100 to 250 bytes writes one zero at
// offset 249, so existing contents stay.
bool resize_file(uint64_t old_size, uint64_t new_size, Z_HFILE file) {
    if (new_size > old_size) {
        // Write the last byte (the file then has its length), then back every block of it.
        const uint8_t byte = 0;
        if (write_file_at(file, new_size - 1, &byte, 1) != 1) return false;
        return reserve_file_space(file, new_size);
    }
    return set_file_length(file, new_size) == 0;
}

}  // namespace

bool resize_storage(uint64_t old_size, uint64_t new_size, Z_HFILE file, StorageMap &d) {
    if (old_size == new_size) return true;
    if (file != Z_INVALID_FILE) {
        // The view must go before the file is cut, since touching mapped pages beyond the end of a
        // file faults.
        unmap_storage(d);
        return resize_file(old_size, new_size, file);
    }
    // Old and new mappings exist side by side until the copy is done, so a failed map_storage can
    // return with d untouched.
    StorageMap fresh{0, nullptr, 0, d.Align32};
    if (!map_storage(new_size, Z_INVALID_FILE, fresh)) return false;
    if (d.View != nullptr) {
        std::memcpy(fresh.View, d.View,
                    static_cast<size_t>(old_size < new_size ? old_size : new_size));
    }
    unmap_storage(d);
    // fresh was built with d.Align32, so this assignment keeps the alignment setting for later
    // resizes.
    d = fresh;
    return true;
}

// ---- Files -------------------------------------------------------------------------------------

int file_descriptor(Z_HFILE file) {
    return file < 0 || file > INT_MAX ? -1 : static_cast<int>(file);
}

int32_t set_file_length(Z_HFILE file, uint64_t length) {
    if (seek_file(file, length) != Z_SUCCESS) return -1;
    // A count of 0 ends the file at the current position.
    const uint8_t none = 0;
    return Z_OsWrite(file, &none, 0, 0) == 0 ? 0 : -1;
}

Status seek_file(Z_HFILE file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return Z_ERR_FILE_SEEK;
    // The offset travels as two 32-bit halves: 0x100000005 becomes low 5 and high 1.
    const int64_t pos =
        Z_OsSeek64(file, static_cast<uint32_t>(offset), static_cast<int32_t>(offset >> 32), 0, 0);
    return pos == static_cast<int64_t>(offset) ? Z_SUCCESS : Z_ERR_FILE_SEEK;
}

int32_t read_file_at(Z_HFILE file, uint64_t offset, void *dst, uint32_t count) {
    Status s = seek_file(file, offset);
    if (s != Z_SUCCESS) return s;
    const int32_t n = Z_OsRead(file, dst, count, 0);
    // A short count passes through as it is, so callers that need all the bytes must compare it
    // with count, as resize_file does for its write.
    return n < 0 ? Z_ERR_FILE_READ : n;
}

int32_t write_file_at(Z_HFILE file, uint64_t offset, const void *src, uint32_t count) {
    // Seeking comes before the test for count 0, so an unreachable offset is reported even when
    // nothing is to be written.
    Status s = seek_file(file, offset);
    if (s != Z_SUCCESS) return s;
    // Count 0 would cut the file; nothing is written instead.
    if (count == 0) return 0;
    const int32_t n = Z_OsWrite(file, src, count, 0);
    return n < 0 ? Z_ERR_FILE_WRITE : n;
}

bool reserve_file_space(Z_HFILE file, uint64_t size) {
    const int fd = file_descriptor(file);
    if (fd < 0) return false;
    // posix_fallocate64 rejects a length of 0 as invalid, so an empty range succeeds without the
    // call.
    if (size == 0) return true;
    return posix_fallocate64(fd, 0, static_cast<off64_t>(size)) == 0;
}

}  // namespace z::store
