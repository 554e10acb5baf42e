// The vector instruction path the library's kernels take, chosen once per process.
//
// At load the best path the processor (and the operating system's register saving) supports is
// taken, unless the environment variable ORVA_CPU names another: "portable", "avx2" or "avx512".
// A named path the machine lacks falls back to the best one it has below it; an unknown name is
// ignored. The variable is read once, so tests and benchmarks can run a whole process on each
// path and compare the results with the portable one.
#pragma once

#include <cstdint>

namespace z::platform {

enum class CpuPath : uint8_t { Portable = 0, Avx2 = 1, Avx512 = 2 };

// The path in use (fixed for the life of the process).
CpuPath cpu_path();

// The best path this machine can run, whatever ORVA_CPU says.
CpuPath cpu_best_path();

// The path for an ORVA_CPU value (null: unset) on a machine whose best path is `best`.
CpuPath choose_cpu_path(const char *wanted, CpuPath best);

// "portable", "avx2" or "avx512".
const char *cpu_path_name(CpuPath path);

inline bool use_avx2() {
    return cpu_path() >= CpuPath::Avx2;
}

// AVX-512 F + BW (+ VL): the 512-bit byte and word instructions the kernels use.
inline bool use_avx512() {
    return cpu_path() >= CpuPath::Avx512;
}

}  // namespace z::platform
