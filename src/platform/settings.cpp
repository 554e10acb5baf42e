// The per-thread settings block: creation with the defaults, lookup through a thread key, release
// at thread exit, and the process-wide fallback block.
//
// The fallback block carries the same defaults as a fresh thread block (hooks, temporary folder,
// its own slot values): a thread that could not get a block of its own still gets working I/O
// hooks and a usable temporary folder. It is shared by every such thread and has no lock.
#include "platform/settings.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/alloc_fault.h"
#include "platform/utf16.h"

namespace z::platform {
namespace {

std::mutex g_process_lock;
pthread_key_t g_key;
std::atomic<bool> g_key_ready{false};
std::atomic<size_t> g_live_blocks{0};
std::atomic<bool> g_fail_creation{false};

// $TMPDIR when it names a directory and fits, else /tmp/; always ending in '/'. Runs inside the
// exports that first touch a thread's settings, so it must not throw: any failure gives /tmp/.
void default_temp_directory(Z_WCHAR (&out)[Z_MAX_PATH]) noexcept {
    static constexpr char16_t kFallback[] = u"/tmp/";
    std::memset(out, 0, sizeof out);
    std::memcpy(out, kFallback, sizeof kFallback);
    const char *env = std::getenv("TMPDIR");
    if (env == nullptr || env[0] == '\0') return;
    struct stat st;
    if (stat(env, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    try {
        std::string dir = env;
        if (dir.back() != '/') dir.push_back('/');
        std::u16string wide;
        if (!utf8_to_utf16(dir.data(), dir.size(), wide) || wide.size() >= Z_MAX_PATH) return;
        std::memset(out, 0, sizeof out);
        std::memcpy(out, wide.data(), wide.size() * sizeof(Z_WCHAR));
    } catch (...) {
    }
}

void apply_defaults(ThreadSettings &s) {
    s.DefaultXResolution = 150;
    s.DefaultYResolution = 150;
    s.OpenHook = Z_OsOpen;
    s.ReadHook = Z_OsRead;
    s.WriteHook = Z_OsWrite;
    s.SeekHook = Z_OsSeek;
    s.CloseHook = Z_OsClose;
    s.DefaultDitheringMethod = 7;
    s.DefaultMemoryType = Z_MEM_CONVENTIONAL;
    s.MemoryReserve = 0;
    s.ConvMemoryLimit = 0x7FFFFFFF;
    s.TileSize = 0;
    s.ConvTileLimit = -100;
    s.TileViewLimit = 1;
    default_temp_directory(s.TempDirectory);
}

void free_block(ThreadSettings *s) {
    if (s == nullptr) return;
    // Hot-key fields stay inert here: there is no window system to unregister from.
    std::free(s->TlsValues);
    std::free(s);
    g_live_blocks.fetch_sub(1, std::memory_order_relaxed);
}

void on_thread_exit(void *block) {
    free_block(static_cast<ThreadSettings *>(block));
}

bool ensure_key() {
    if (g_key_ready.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(g_process_lock);
    if (g_key_ready.load(std::memory_order_relaxed)) return true;
    if (pthread_key_create(&g_key, on_thread_exit) != 0) return false;
    g_key_ready.store(true, std::memory_order_release);
    return true;
}

// Steps 2-4 of block creation; the key exists. Null on failure, with the key left empty.
ThreadSettings *create_block() {
    if (g_fail_creation.load(std::memory_order_relaxed)) return nullptr;
    auto *s = static_cast<ThreadSettings *>(z::platform::heap_calloc(1, sizeof(ThreadSettings)));
    if (s == nullptr) return nullptr;
    s->TlsValues =
        static_cast<uintptr_t *>(z::platform::heap_calloc(Z_TLS_SLOTS, sizeof(uintptr_t)));
    if (s->TlsValues == nullptr) {
        std::free(s);
        return nullptr;
    }
    apply_defaults(*s);
    if (pthread_setspecific(g_key, s) != 0) {
        std::free(s->TlsValues);
        std::free(s);
        return nullptr;
    }
    g_live_blocks.fetch_add(1, std::memory_order_relaxed);
    return s;
}

ThreadSettings &fallback() {
    static uintptr_t values[Z_TLS_SLOTS];
    static ThreadSettings block = [] {
        ThreadSettings s{};
        apply_defaults(s);
        s.TlsValues = values;
        return s;
    }();
    return block;
}

}  // namespace

std::mutex &process_lock() {
    return g_process_lock;
}

ThreadSettings &settings() {
    if (ensure_key()) {
        if (auto *s = static_cast<ThreadSettings *>(pthread_getspecific(g_key))) return *s;
        if (auto *s = create_block()) return *s;
    }
    return fallback();
}

bool attach_process() {
    if (!ensure_key()) return false;
    settings();
    return true;
}

void detach_process() {
    std::lock_guard<std::mutex> lock(g_process_lock);
    if (!g_key_ready.load(std::memory_order_relaxed)) return;
    auto *s = static_cast<ThreadSettings *>(pthread_getspecific(g_key));
    pthread_setspecific(g_key, nullptr);
    free_block(s);
    pthread_key_delete(g_key);
    g_key_ready.store(false, std::memory_order_release);
}

size_t live_settings_blocks() {
    return g_live_blocks.load(std::memory_order_relaxed);
}

void set_block_creation_fails(bool fails) {
    g_fail_creation.store(fails, std::memory_order_relaxed);
}

}  // namespace z::platform
