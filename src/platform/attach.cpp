// Process attach and detach: the library's constructor and destructor.
//
// Attach empties the display dispatch table (first attach only), then creates the thread key, the
// process lock (a static mutex, always present) and the attaching thread's settings block. A
// loader constructor cannot refuse the load, so a failed attach leaves the key to be created on
// first use, and settings() falls back to the shared block until then. No threads are started.
#include <atomic>

#include "orvakit/interop.h"
#include "platform/settings.h"

namespace {

std::atomic<int> g_attach_count{0};

__attribute__((constructor)) void on_process_attach() {
    if (g_attach_count.load() == 0) Z_ResetDisDispatch();
    if (z::platform::attach_process()) g_attach_count.fetch_add(1);
}

__attribute__((destructor)) void on_process_detach() {
    if (g_attach_count.load() > 0) g_attach_count.fetch_sub(1);
    z::platform::detach_process();
}

}  // namespace
