// The codec-module table: two entries, reference counted under one spin lock.
#include "store/codec_modules.h"

#include <atomic>
#include <thread>

#include "platform/module.h"

namespace z::store {
namespace {

// While g_lock is free, handle, load and save are either all set, with references above 0, or all
// null, with references at 0.
struct ModuleEntry {
    void *handle;
    CodecLoadFn load;
    CodecSaveFn save;
    uint32_t references;
    uint32_t loads;
    // Only the pointer is kept, so the string must outlive its use here.
    const char *file_name;
};

constexpr const char *kDefaultNames[kCodecModuleCount] = {"NXZFQPK14NU.DLL", "NXZFFAX14NU.DLL"};
constexpr Status kMissingStatus[kCodecModuleCount] = {Z_ERR_CODEC_MODULE, Z_ERR_FAX_CODEC_MODULE};

// The table and its lock are the only process-wide state of codec storage. Constant-initialised,
// so they are usable from any constructor that allocates a bitmap.
constinit ModuleEntry g_modules[kCodecModuleCount] = {
    {nullptr, nullptr, nullptr, 0, 0, kDefaultNames[0]},
    {nullptr, nullptr, nullptr, 0, 0, kDefaultNames[1]},
};
constinit std::atomic<int32_t> g_lock{0};

// The interlocked-counter lock: increment; while the result is not 1, step back and try again.
class SpinLock {
public:
    SpinLock() {
        // With the lock free the sum is 1 and the loop ends; while one thread holds it, a second
        // gets 2 and must undo its own increment. The lock is not reentrant: a thread that takes
        // it twice spins forever.
        while (g_lock.fetch_add(1, std::memory_order_acquire) + 1 != 1) {
            g_lock.fetch_sub(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    }
    ~SpinLock() { g_lock.fetch_sub(1, std::memory_order_release); }
    SpinLock(const SpinLock &) = delete;
    SpinLock &operator=(const SpinLock &) = delete;
};

// Call with the lock held. The count, the load total and the file name stay as they are.
void clear_entry(ModuleEntry &e) {
    if (e.handle != nullptr) platform::close_module(e.handle);
    e.handle = nullptr;
    e.load = nullptr;
    e.save = nullptr;
}

bool load_entry(ModuleEntry &e) {
    e.handle = platform::open_module(e.file_name);
    if (e.handle == nullptr) return false;
    e.load = reinterpret_cast<CodecLoadFn>(platform::module_symbol(e.handle, "fltLoadBuffer"));
    e.save = reinterpret_cast<CodecSaveFn>(platform::module_symbol(e.handle, "fltSaveBuffer"));
    // One missing symbol rejects the whole module; closing it here leaves a null handle, so the
    // next acquire starts afresh.
    if (e.load == nullptr || e.save == nullptr) {
        clear_entry(e);
        return false;
    }
    ++e.loads;
    return true;
}

}  // namespace

Status acquire_codec_module(uint32_t index, CodecEntryPoints *out_entry) {
    *out_entry = {nullptr, nullptr};
    if (index >= kCodecModuleCount) return Z_ERR_INVALID_PARAMETER;
    SpinLock lock;
    ModuleEntry &e = g_modules[index];
    // Only the first user loads. A failure returns before the count rises, so references stays 0
    // and a later acquire tries again.
    if (e.references == 0 && !load_entry(e)) return kMissingStatus[index];
    ++e.references;
    *out_entry = {e.load, e.save};
    return Z_SUCCESS;
}

CodecEntryPoints held_codec_module(uint32_t index) {
    if (index >= kCodecModuleCount) return {nullptr, nullptr};
    const ModuleEntry &e = g_modules[index];
    return {e.load, e.save};
}

void release_codec_module(uint32_t index) {
    if (index >= kCodecModuleCount) return;
    SpinLock lock;
    ModuleEntry &e = g_modules[index];
    // Without this check the unsigned count would wrap from 0 to 4294967295, and the next acquire
    // would skip loading and hand out null entry points.
    if (e.references == 0) return;
    if (--e.references == 0) clear_entry(e);
}

CodecModuleState codec_module_state(uint32_t index) {
    if (index >= kCodecModuleCount) return {};
    SpinLock lock;
    const ModuleEntry &e = g_modules[index];
    return {e.references, e.handle != nullptr, e.loads};
}

const char *set_codec_module_file_name(uint32_t index, const char *file_name) {
    if (index >= kCodecModuleCount) return nullptr;
    SpinLock lock;
    ModuleEntry &e = g_modules[index];
    const char *previous = e.file_name;
    // A module already loaded keeps running, since only load_entry reads the name.
    e.file_name = file_name != nullptr ? file_name : kDefaultNames[index];
    return previous;
}

}  // namespace z::store
