// Disk storage: the whole picture in one temporary file, removed when closed.
#include "orvakit/platform.h"
#include "store/backends.h"

namespace z::store {

Z_HFILE create_temp_file(uint64_t size) {
    Z_WCHAR name[Z_MAX_PATH] = {};
    if (Z_OsGetTempName(name) != 0 || name[0] == 0) return Z_INVALID_FILE;
    // Delete-on-close: the name is gone at once, the data lives while the handle is open.
    Z_HFILE file = Z_OsCreat(name, Z_ATTR_DELETE_ON_CLOSE);
    if (file == Z_INVALID_FILE) {
        Z_OsDelete(name);
        return Z_INVALID_FILE;
    }
    if (size > 0) {
        const uint64_t last = size - 1;
        const uint8_t byte = 0;
        if (Z_OsSeek64(file, static_cast<uint32_t>(last), static_cast<int32_t>(last >> 32), 0, 0) !=
                static_cast<int64_t>(last) ||
            Z_OsWrite(file, &byte, 1, 0) != 1) {
            Z_OsClose(file, 0);
            return Z_INVALID_FILE;
        }
    }
    return file;
}

}  // namespace z::store
