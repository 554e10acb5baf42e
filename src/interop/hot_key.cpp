// Z_SetHotKeyCallback: a global hot key needs a window system to register it with; this platform
// has none. Installing fails as a window that cannot be made, removing as a hot key that is not
// there, and the thread's hot-key fields stay empty, so thread exit has nothing to unregister.
#include "orvakit/interop.h"

extern "C" Z_API Z_STATUS Z_SetHotKeyCallback(uint32_t key_code, uint32_t,
                                              Z_HOTKEYCALLBACK callback, void *) {
    return (key_code != 0 && callback != nullptr) ? Z_ERR_HOTKEY_WINDOW : Z_ERR_HOTKEY;
}
