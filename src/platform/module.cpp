// Module loading through the dynamic loader.
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace z::platform {
namespace {

// RTLD_NOW makes a module with unresolved functions fail in dlopen, where open_module can try the
// next name, instead of at a later call.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

bool ends_with(const std::string &s, const char *suffix) {
    size_t n = std::strlen(suffix);
    // The length test comes first because s.size() - n would wrap for a string shorter than the
    // suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The directory (with a trailing '/') of the object that holds this function, or "".
std::string own_directory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&own_directory), &info) == 0) return {};
    char resolved[PATH_MAX];
    const char *file = info.dli_fname;
    // The main program may be reported by its invocation name; /proc/self/exe is exact then.
    if (file == nullptr || file[0] == '\0' || realpath(file, resolved) == nullptr) {
        ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0) return {};
        // readlink writes no terminator, which is why one byte of the buffer was held back for it.
        resolved[n] = '\0';
    }
    std::string path = resolved;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

}  // namespace

std::string module_file_name(const char *name) {
    std::string file;
    for (const char *p = name; *p != '\0'; ++p) {
        // tolower is undefined for most negative values, so a signed char must pass through
        // unsigned char.
        file.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    }
    if (ends_with(file, ".dll")) file.resize(file.size() - 4);
    // Runs after the suffix is dropped: Foo.DLL becomes foo, then libfoo, then libfoo.so, while
    // libfoo.so comes through unchanged.
    if (file.compare(0, 3, "lib") != 0) file.insert(0, "lib");
    if (!ends_with(file, ".so")) file += ".so";
    return file;
}

void *open_module(const char *name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    try {
        if (std::strchr(name, '/') == nullptr) {
            std::string file = module_file_name(name);
            std::string dir = own_directory();
            // Without a directory this would only repeat the bare-name attempt below.
            if (!dir.empty()) {
                if (void *m = dlopen((dir + file).c_str(), kOpenFlags)) return m;
            }
            if (void *m = dlopen(file.c_str(), kOpenFlags)) return m;
        }
        return dlopen(name, kOpenFlags);
    } catch (...) {
        // Building the names can throw when memory runs out; the caller then gets null, as for a
        // failed load.
        return nullptr;
    }
}

void *module_symbol(void *module, const char *symbol) {
    if (module == nullptr || symbol == nullptr) return nullptr;
    return dlsym(module, symbol);
}

void close_module(void *module) {
    if (module != nullptr) dlclose(module);
}

}  // namespace z::platform
