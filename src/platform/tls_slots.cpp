// Library-level thread slots: a process-wide table of used indexes (under the process lock) and
// per-thread values in each thread's block.
//
// Indexes are handed out in order until 1024 were ever in use; only then is a freed index reused
// (the lowest free one). Freeing the highest index lowers the count, so it is handed out again.
#include <atomic>

#include "platform/settings.h"

namespace {

bool g_used[Z_TLS_SLOTS];
// Written under the process lock; read without it by the value accessors.
std::atomic<int32_t> g_count{0};

bool in_range(int32_t index) {
    return index >= 0 && index < g_count.load(std::memory_order_acquire);
}

}  // namespace

extern "C" {

int32_t Z_TlsAlloc(void) {
    std::lock_guard<std::mutex> guard(z::platform::process_lock());
    int32_t count = g_count.load(std::memory_order_relaxed);
    if (count < Z_TLS_SLOTS) {
        g_used[count] = true;
        g_count.store(count + 1, std::memory_order_release);
        return count;
    }
    for (int32_t i = 0; i < Z_TLS_SLOTS; ++i) {
        if (!g_used[i]) {
            g_used[i] = true;
            return i;
        }
    }
    return -1;
}

int32_t Z_TlsFree(int32_t index) {
    std::lock_guard<std::mutex> guard(z::platform::process_lock());
    int32_t count = g_count.load(std::memory_order_relaxed);
    if (index < 0 || index >= Z_TLS_SLOTS || index >= count || !g_used[index]) return 0;
    g_used[index] = false;
    if (index == count - 1) g_count.store(count - 1, std::memory_order_release);
    return 1;
}

int32_t Z_TlsSetValue(int32_t index, uintptr_t value) {
    if (!in_range(index)) return 0;
    z::platform::settings().TlsValues[index] = value;
    return 1;
}

uintptr_t Z_TlsGetValue(int32_t index) {
    if (!in_range(index)) return 0;
    return z::platform::settings().TlsValues[index];
}

}  // extern "C"
