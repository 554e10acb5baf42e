// Choice of the vector path: the machine's best, or the one ORVA_CPU forces (platform/cpu.h).
#include "platform/cpu.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace z::platform {
namespace {

CpuPath detect() {
#if defined(__x86_64__) || defined(__i386__)
    // The checks include the operating system's support for the wider register state.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl")) {
        return CpuPath::Avx512;
    }
    if (__builtin_cpu_supports("avx2")) return CpuPath::Avx2;
#endif
    return CpuPath::Portable;
}

CpuPath path_in_use() {
    static const CpuPath path = choose_cpu_path(std::getenv("ORVA_CPU"), cpu_best_path());
    return path;
}

// Taken at load, so no kernel call pays for the first choice.
[[maybe_unused]] const CpuPath kChosenAtLoad = path_in_use();

}  // namespace

CpuPath choose_cpu_path(const char *wanted, CpuPath best) {
    if (wanted == nullptr) return best;
    for (const CpuPath p : {CpuPath::Portable, CpuPath::Avx2, CpuPath::Avx512}) {
        if (std::strcmp(wanted, cpu_path_name(p)) == 0) return p < best ? p : best;
    }
    return best;
}

CpuPath cpu_path() {
    return path_in_use();
}

CpuPath cpu_best_path() {
    static const CpuPath best = detect();
    return best;
}

const char *cpu_path_name(CpuPath path) {
    switch (path) {
        case CpuPath::Avx512:
            return "avx512";
        case CpuPath::Avx2:
            return "avx2";
        case CpuPath::Portable:
            break;
    }
    return "portable";
}

}  // namespace z::platform
