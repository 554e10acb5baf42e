// The exchange of the per-thread I/O hooks, shared by Z_FilterIO and buffer redirection.
#pragma once

#include <cstdint>

#include "orvakit/platform.h"

namespace z::interop {

// Pointers of one exchange; any may be null (that slot is left alone).
struct IoHookPointers {
    Z_OPENHOOK *open;
    Z_READHOOK *read;
    Z_WRITEHOOK *write;
    Z_SEEKHOOK *seek;
    Z_CLOSEHOOK *close;
    uintptr_t *data[5];  // user-data words, hook order
};

// Non-null hook pointers: a non-null function is installed, the previous one written back.
// Non-null data pointers: always exchanged.
void filter_io(const IoHookPointers &io);

// Null hooks install the default wrappers; one user-data word for all five.
void redirect_io(Z_OPENHOOK open_hook, Z_READHOOK read_hook, Z_WRITEHOOK write_hook,
                 Z_SEEKHOOK seek_hook, Z_CLOSEHOOK close_hook, uintptr_t user_data);

}  // namespace z::interop
