// Memory figures from /proc/meminfo (values there are in KiB).
#include "platform/memory_status.h"

#include <cstdio>
#include <cstring>

namespace z::platform {

MemoryStatus query_memory_status() {
    MemoryStatus status{};
    std::FILE *f = std::fopen("/proc/meminfo", "re");
    if (f == nullptr) return status;
    struct Field {
        const char *name;
        uint64_t *value;
    };
    // Each name keeps its colon so that it matches a whole label; a label not found leaves its
    // figure at 0.
    const Field fields[] = {
        {"MemAvailable:", &status.avail_physical},
        {"MemTotal:", &status.total_physical},
        {"SwapFree:", &status.avail_paging},
        {"SwapTotal:", &status.total_paging},
    };
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        for (const Field &field : fields) {
            size_t n = std::strlen(field.name);
            if (std::strncmp(line, field.name, n) != 0) continue;
            unsigned long long kib = 0;
            // The conversion skips the padding after the label and stops before the unit. A line
            // giving 2048 kB stores 2048 * 1024 = 2097152 bytes; one without a number changes
            // nothing.
            if (std::sscanf(line + n, "%llu", &kib) == 1) *field.value = kib * 1024u;
        }
    }
    std::fclose(f);
    return status;
}

}  // namespace z::platform
