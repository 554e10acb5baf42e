// The vector path: ORVA_CPU forces a path the machine has, never one it lacks.
#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using z::platform::CpuPath;

// Checks how a vector path is picked from a requested name and the best path available. Made-up
// pairs go through choose_cpu_path, so the table needs no particular processor; the other test
// compares the process's actual choice with that function's answer.
TEST(CpuPath, ForcedPathIsClampedToTheMachine) {
    struct Case {
        const char *wanted;
        CpuPath best, expected;
    };
    // A known name yields the lower of the two paths: "avx512" with a best of Avx2 gives Avx2.
    const Case cases[] = {
        {nullptr, CpuPath::Avx2, CpuPath::Avx2},
        {"portable", CpuPath::Avx512, CpuPath::Portable},
        {"avx2", CpuPath::Avx512, CpuPath::Avx2},
        {"avx512", CpuPath::Avx512, CpuPath::Avx512},
        {"avx512", CpuPath::Avx2, CpuPath::Avx2},
        {"avx2", CpuPath::Portable, CpuPath::Portable},
        {"AVX2", CpuPath::Avx2, CpuPath::Avx2},      // unknown names are ignored
        {"sse9", CpuPath::Avx512, CpuPath::Avx512},  // ...whatever they ask for
        {"", CpuPath::Portable, CpuPath::Portable},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(z::platform::choose_cpu_path(c.wanted, c.best), c.expected)
            << (c.wanted ? c.wanted : "(unset)") << " on " << z::platform::cpu_path_name(c.best);
    }
}

TEST(CpuPath, ChosenOnceFromTheEnvironment) {
    // Computed from the real environment, so the test holds whether or not ORVA_CPU is set.
    const CpuPath expected =
        z::platform::choose_cpu_path(std::getenv("ORVA_CPU"), z::platform::cpu_best_path());
    EXPECT_EQ(z::platform::cpu_path(), expected);
    EXPECT_LE(z::platform::cpu_path(), z::platform::cpu_best_path());
}

}  // namespace
