// Prints the vector paths this machine can run, one a line, best last (for run_on_path.cmake).
#include <cstdio>
#include <initializer_list>

#include "platform/cpu.h"

int main() {
    using z::platform::CpuPath;
    for (const CpuPath p : {CpuPath::Portable, CpuPath::Avx2, CpuPath::Avx512}) {
        if (p <= z::platform::cpu_best_path()) std::printf("%s\n", z::platform::cpu_path_name(p));
    }
    return 0;
}
