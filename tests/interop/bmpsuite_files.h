// Test helper: the public BMP suite's files, found beside the source tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace orva_test {

// shared/testdata/bmpsuite beside the clone or beside its parent folder; empty when absent.
inline std::filesystem::path bmpsuite_dir() {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(__FILE__).parent_path().parent_path().parent_path();
    for (const fs::path &p : {root / ".." / "shared", root / ".." / ".." / "shared"}) {
        if (fs::is_directory(p / "testdata" / "bmpsuite")) return p / "testdata" / "bmpsuite";
    }
    return {};
}

inline std::vector<uint8_t> read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace orva_test
