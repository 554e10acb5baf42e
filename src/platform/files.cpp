// File wrappers over POSIX descriptors. A Z_HFILE holds the descriptor; Z_INVALID_FILE (-1) is no
// file. Paths arrive as UTF-16 and are converted to UTF-8; a path that does not convert is refused.
//
// Mapping of the flags: sharing is not enforced (POSIX files take no share locks); the read-only
// attribute becomes mode 0444 on creation; hidden and system attributes have no counterpart and
// are ignored; delete-on-close unlinks the name right after opening, so the data lives exactly as
// long as an open descriptor refers to it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/settings.h"
#include "platform/utf16.h"

namespace {

constexpr mode_t kReadWriteMode = 0666;
constexpr mode_t kReadOnlyMode = 0444;

int fd_from(Z_HFILE file) {
    return file < 0 || file > INT_MAX ? -1 : static_cast<int>(file);
}

Z_HFILE open_path(const Z_WCHAR *path, int flags, mode_t mode) {
    std::string narrow;
    if (path == nullptr || !z::platform::utf16_to_utf8(path, narrow) || narrow.empty()) {
        return Z_INVALID_FILE;
    }
    int fd;
    do {
        fd = ::open(narrow.c_str(), flags | O_CLOEXEC | O_LARGEFILE, mode);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? Z_INVALID_FILE : static_cast<Z_HFILE>(fd);
}

// Seeks and returns the new position, or -1.
int64_t seek_to(Z_HFILE file, int64_t offset, int32_t origin) {
    int fd = fd_from(file);
    if (fd < 0) return -1;
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off64_t pos = lseek64(fd, offset, whence);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

// Creates a new file "OVxxxxxx" in the thread's temporary folder exclusively (O_EXCL: an existing
// name, a symbolic link included, is never opened), mode 0600, close-on-exec. Its descriptor, or
// -1; `name` receives the path.
int make_temp_file(std::string &name) {
    if (!z::platform::utf16_to_utf8(z::platform::settings().TempDirectory, name)) return -1;
    try {
        if (name.empty()) name = "/tmp/";
        if (name.back() != '/') name.push_back('/');
        name += "OVXXXXXX";
    } catch (...) {
        return -1;
    }
    return mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

namespace z::platform {

Z_HFILE create_unlinked_temp_file() {
    std::string name;
    int fd = make_temp_file(name);
    if (fd < 0) return Z_INVALID_FILE;
    if (::unlink(name.c_str()) != 0) {
        ::close(fd);
        return Z_INVALID_FILE;
    }
    // A record's handle 0 means no file: a process without standard input must not get it.
    if (fd == 0) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (moved < 0) return Z_INVALID_FILE;
        fd = moved;
    }
    return static_cast<Z_HFILE>(fd);
}

}  // namespace z::platform

extern "C" {

Z_HFILE Z_OsOpen(const Z_WCHAR *path, int32_t open_flags, int32_t permission, uintptr_t) {
    int access = open_flags & 3;
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    if (open_flags & Z_O_CREAT) {
        flags |= O_CREAT | O_TRUNC;
    } else if (open_flags & Z_O_TRUNC) {
        flags |= O_TRUNC;
    }
    return open_path(path, flags, access == 0 ? kReadOnlyMode : kReadWriteMode);
}

Z_HFILE Z_OsCreat(const Z_WCHAR *path, int32_t mode) {
    bool read_only = (mode & Z_ATTR_READONLY) != 0;
    int flags = (read_only ? O_RDONLY : O_RDWR) | O_CREAT | O_TRUNC;
    Z_HFILE file = open_path(path, flags, read_only ? kReadOnlyMode : kReadWriteMode);
    if (file != Z_INVALID_FILE && (mode & Z_ATTR_DELETE_ON_CLOSE)) {
        std::string narrow;
        if (!z::platform::utf16_to_utf8(path, narrow) || ::unlink(narrow.c_str()) != 0) {
            ::close(static_cast<int>(file));
            return Z_INVALID_FILE;
        }
    }
    return file;
}

// Reads until `count` bytes, end of file or an error (a short count then says how far it got).
int32_t Z_OsRead(Z_HFILE file, void *buffer, uint32_t count, uintptr_t) {
    int fd = fd_from(file);
    if (buffer == nullptr || fd < 0) return -1;
    size_t want = count > INT32_MAX ? INT32_MAX : count;
    size_t done = 0;
    while (done < want) {
        ssize_t n = ::read(fd, static_cast<char *>(buffer) + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<int32_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t Z_OsWrite(Z_HFILE file, const void *buffer, uint32_t count, uintptr_t) {
    int fd = fd_from(file);
    if (fd < 0) return -1;
    if (count == 0) {
        off64_t pos = lseek64(fd, 0, SEEK_CUR);
        return pos >= 0 && ftruncate64(fd, pos) == 0 ? 0 : -1;
    }
    if (buffer == nullptr) return -1;
    size_t want = count > INT32_MAX ? INT32_MAX : count;
    size_t done = 0;
    while (done < want) {
        ssize_t n = ::write(fd, static_cast<const char *>(buffer) + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(done);
}

// A new position beyond 2^31 - 1 cannot be returned and reports -1 (the file position has moved).
int32_t Z_OsSeek(Z_HFILE file, int32_t offset, int32_t origin, uintptr_t) {
    int64_t pos = seek_to(file, offset, origin);
    return pos < 0 || pos > INT32_MAX ? -1 : static_cast<int32_t>(pos);
}

int64_t Z_OsSeek64(Z_HFILE file, uint32_t offset_low, int32_t offset_high, int32_t origin,
                   uintptr_t) {
    auto offset = static_cast<int64_t>(
        (static_cast<uint64_t>(static_cast<uint32_t>(offset_high)) << 32) | offset_low);
    return seek_to(file, offset, origin);
}

int32_t Z_OsClose(Z_HFILE file, uintptr_t) {
    int fd = fd_from(file);
    if (fd < 0) return -1;
    // Linux releases the descriptor even when close reports EINTR, so it is not retried.
    return ::close(fd) == 0 || errno == EINTR ? 0 : -1;
}

int32_t Z_OsDelete(const Z_WCHAR *path) {
    std::string narrow;
    if (path == nullptr || !z::platform::utf16_to_utf8(path, narrow) || narrow.empty()) return -1;
    return ::unlink(narrow.c_str()) == 0 ? 0 : -1;
}

// On failure the buffer receives an empty name, so that opening it fails instead of reaching some
// stale path; the result stays 0.
int32_t Z_OsGetTempName(Z_WCHAR *buffer) {
    if (buffer == nullptr) return Z_ERR_INVALID_PARAMETER;
    buffer[0] = 0;
    std::string name;
    const int fd = make_temp_file(name);
    if (fd < 0) return 0;
    ::close(fd);
    std::u16string wide;
    if (!z::platform::utf8_to_utf16(name.data(), name.size(), wide) || wide.size() >= Z_MAX_PATH) {
        ::unlink(name.c_str());
        return 0;
    }
    std::memcpy(buffer, wide.data(), wide.size() * sizeof(Z_WCHAR));
    buffer[wide.size()] = 0;
    return 0;
}

}  // extern "C"
