// Redirected file I/O: the five per-thread hooks, their exchange and the forwarders that the
// toolkit's file modules call.
#include "interop/io_hooks.h"

#include "orvakit/interop.h"
#include "platform/settings.h"

namespace z::interop {
namespace {

template <class Fn>
void exchange_hook(Fn &slot, Fn *io) {
    if (io == nullptr) return;
    Fn previous = slot;
    if (*io != nullptr) slot = *io;
    *io = previous;
}

void exchange_word(uintptr_t &slot, uintptr_t *io) {
    if (io == nullptr) return;
    uintptr_t previous = slot;
    slot = *io;
    *io = previous;
}

}  // namespace

void filter_io(const IoHookPointers &io) {
    platform::ThreadSettings &s = platform::settings();
    exchange_hook(s.OpenHook, io.open);
    exchange_hook(s.ReadHook, io.read);
    exchange_hook(s.WriteHook, io.write);
    exchange_hook(s.SeekHook, io.seek);
    exchange_hook(s.CloseHook, io.close);
    for (int i = 0; i < 5; ++i) exchange_word(s.HookUserData[i], io.data[i]);
}

void redirect_io(Z_OPENHOOK open_hook, Z_READHOOK read_hook, Z_WRITEHOOK write_hook,
                 Z_SEEKHOOK seek_hook, Z_CLOSEHOOK close_hook, uintptr_t user_data) {
    platform::ThreadSettings &s = platform::settings();
    s.OpenHook = open_hook != nullptr ? open_hook : Z_OsOpen;
    s.ReadHook = read_hook != nullptr ? read_hook : Z_OsRead;
    s.WriteHook = write_hook != nullptr ? write_hook : Z_OsWrite;
    s.SeekHook = seek_hook != nullptr ? seek_hook : Z_OsSeek;
    s.CloseHook = close_hook != nullptr ? close_hook : Z_OsClose;
    for (uintptr_t &word : s.HookUserData) word = user_data;
}

}  // namespace z::interop

using z::platform::settings;

extern "C" {

Z_API void Z_RedirectIO(Z_OPENHOOK open_hook, Z_READHOOK read_hook, Z_WRITEHOOK write_hook,
                        Z_SEEKHOOK seek_hook, Z_CLOSEHOOK close_hook, uintptr_t user_data) {
    z::interop::redirect_io(open_hook, read_hook, write_hook, seek_hook, close_hook, user_data);
}

Z_API void Z_FilterIO(Z_OPENHOOK *io_open, Z_READHOOK *io_read, Z_WRITEHOOK *io_write,
                      Z_SEEKHOOK *io_seek, Z_CLOSEHOOK *io_close, uintptr_t *io_open_data,
                      uintptr_t *io_read_data, uintptr_t *io_write_data, uintptr_t *io_seek_data,
                      uintptr_t *io_close_data) {
    z::interop::filter_io(
        {io_open,
         io_read,
         io_write,
         io_seek,
         io_close,
         {io_open_data, io_read_data, io_write_data, io_seek_data, io_close_data}});
}

Z_API void Z_GetFilterIOData(uintptr_t *out_open_data, uintptr_t *out_read_data,
                             uintptr_t *out_write_data, uintptr_t *out_seek_data,
                             uintptr_t *out_close_data) {
    uintptr_t *out[5] = {out_open_data, out_read_data, out_write_data, out_seek_data,
                         out_close_data};
    const auto &s = settings();
    for (int i = 0; i < 5; ++i) {
        if (out[i] != nullptr) *out[i] = s.HookUserData[i];
    }
}

Z_API Z_HFILE Z_RedirectedOpen(const Z_WCHAR *path, int32_t open_flags, int32_t permission) {
    const auto &s = settings();
    return s.OpenHook(path, open_flags, permission, s.HookUserData[0]);
}

Z_API int32_t Z_RedirectedRead(Z_HFILE file, void *buffer, uint32_t count) {
    const auto &s = settings();
    return s.ReadHook(file, buffer, count, s.HookUserData[1]);
}

Z_API int32_t Z_RedirectedWrite(Z_HFILE file, const void *buffer, uint32_t count) {
    const auto &s = settings();
    return s.WriteHook(file, buffer, count, s.HookUserData[2]);
}

Z_API int32_t Z_RedirectedSeek(Z_HFILE file, int32_t offset, int32_t origin) {
    const auto &s = settings();
    return s.SeekHook(file, offset, origin, s.HookUserData[3]);
}

Z_API int32_t Z_RedirectedClose(Z_HFILE file) {
    const auto &s = settings();
    return s.CloseHook(file, s.HookUserData[4]);
}

}  // extern "C"
