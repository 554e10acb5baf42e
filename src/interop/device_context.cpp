// Z_CreateOrvaDC / Z_DeleteOrvaDC: drawing contexts over a bitmap's memory need a window system's
// graphics services; this platform has none, so no context is ever made.
#include "orvakit/interop.h"

extern "C" {

Z_API Z_HANDLE Z_CreateOrvaDC(BitmapHandle *) {
    return 0;
}

Z_API int32_t Z_DeleteOrvaDC(Z_HANDLE) {
    return 0;
}

}  // extern "C"
