// Heap and C-library wrappers, the integer square root and the bit-count table.
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/alloc_fault.h"
#include "platform/checked.h"
#include "platform/settings.h"

namespace {

// Entry i: number of set bits in i.
constexpr struct BitCounts {
    uint8_t v[256];
    constexpr BitCounts() : v{} {
        for (int i = 0; i < 256; ++i) v[i] = static_cast<uint8_t>(__builtin_popcount(i));
    }
} kBitCounts;

static_assert(kBitCounts.v[0xF0] == 4 && kBitCounts.v[0xFF] == 8 && kBitCounts.v[0] == 0);

}  // namespace

extern "C" {

void *Z_Malloc(uint32_t size) { return z::platform::heap_malloc(size); }

void *Z_Calloc(uint32_t count, uint32_t size) {
    size_t bytes;
    if (!z::checked_mul<size_t>(count, size, &bytes)) return nullptr;
    return z::platform::heap_calloc(count, size);
}

void Z_Free(void *pointer) { std::free(pointer); }

// A zero size keeps a minimal live block instead of freeing: realloc(p, 0) frees p and may return
// null, which a caller would read as failure while still holding the freed pointer.
void *Z_Realloc(void *pointer, uint32_t size) {
    return z::platform::heap_realloc(pointer, size == 0 ? 1 : size);
}

void *Z_MallocDump(uint32_t size, const char *, int32_t) { return Z_Malloc(size); }

void *Z_CallocDump(uint32_t count, uint32_t size, const char *, int32_t) {
    return Z_Calloc(count, size);
}

void Z_FreeDump(void *pointer, const char *, int32_t) { Z_Free(pointer); }

void *Z_ReallocDump(void *pointer, uint32_t size, const char *, int32_t) {
    return Z_Realloc(pointer, size);
}

void Z_DumpMemoryReport(int32_t) {}

// A null `text` continues after the previous token of this thread.
char *Z_Strtok(char *text, const char *delimiters) {
    if (delimiters == nullptr) return nullptr;
    char *&position = z::platform::settings().StrtokPosition;
    if (text == nullptr && position == nullptr) return nullptr;
    char *token = strtok_r(text, delimiters, &position);
    if (token == nullptr) position = nullptr;
    return token;
}

double Z_Strtod(const char *text, char **out_end) {
    if (text == nullptr) {
        if (out_end != nullptr) *out_end = nullptr;
        return 0.0;
    }
    return std::strtod(text, out_end);
}

char *Z_Setlocale(int32_t category, const char *locale) { return std::setlocale(category, locale); }

uint32_t Z_SQRT(uint32_t value) {
    if (value == 0) return 0;
    if (value < 4) return 1;
    uint32_t x = value / 2;
    uint32_t d;
    do {
        uint32_t q = value / x;
        d = (x > q ? x - q : q - x) / 2;
        x = (x < q ? x : q) + d;
    } while (d != 0);
    return x;
}

const uint8_t *Z_Get1BitOnTable(void) { return kBitCounts.v; }

}  // extern "C"
