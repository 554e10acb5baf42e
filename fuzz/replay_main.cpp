// Runs a fuzz target over files without libFuzzer: every argument is a file or a folder of files
// (a regression corpus or a seed corpus); each file is one input. A missing folder is skipped, so
// a target without findings needs no empty folder. A broken property aborts the program.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void run_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char **argv) {
    LLVMFuzzerTestOneInput(nullptr, 0);
    size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_regular_file(arg)) {
            run_file(arg);
            ++files;
        } else if (std::filesystem::is_directory(arg)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (!entry.is_regular_file()) continue;
                run_file(entry.path());
                ++files;
            }
        }
    }
    std::printf("%zu inputs replayed\n", files);
    return 0;
}
