// Allocation-failure injection for tests, and the C-heap calls of the library that honour it.
//
// In the static twin that the tests link (ORVA_STATIC_INTERNAL), every heap, block and mapping
// allocation of the library first asks alloc_fault(). A test arms a countdown with
// arm_alloc_fault(n): the n-th allocation of the calling thread from then on fails, once, and
// every later one is served again (so that clean-up paths can run). Test programs that replace
// operator new route it through alloc_fault() too. The shared library compiles the checks away.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace z::platform {

#if defined(ORVA_BUILDING_LIBRARY) && !defined(ORVA_STATIC_INTERNAL)
constexpr bool alloc_fault() {
    return false;
}
#else
// True when this allocation is the one to fail.
bool alloc_fault();
// Arms the countdown of the calling thread: allocation n (1-based) from now fails; 0 disarms.
void arm_alloc_fault(uint64_t n);
// Allocations counted since the last arming, and whether the armed one has failed.
uint64_t alloc_fault_count();
bool alloc_fault_fired();
#endif

inline void *heap_malloc(size_t bytes) {
    return alloc_fault() ? nullptr : std::malloc(bytes);
}

inline void *heap_calloc(size_t count, size_t bytes) {
    return alloc_fault() ? nullptr : std::calloc(count, bytes);
}

// Null with `pointer` untouched on failure, as realloc.
inline void *heap_realloc(void *pointer, size_t bytes) {
    return alloc_fault() ? nullptr : std::realloc(pointer, bytes);
}

inline int heap_memalign(void **out, size_t alignment, size_t bytes) {
    return alloc_fault() ? ENOMEM : posix_memalign(out, alignment, bytes);
}

}  // namespace z::platform
