// Module name mapping and loading.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "platform/module.h"

namespace {

using z::platform::close_module;
using z::platform::module_symbol;
using z::platform::open_module;

TEST(Module, FileNameMapping) {
    struct Case {
        const char *name, *file;
    };
    const Case cases[] = {
        {"NXZFQPK14NU.DLL", "libnxzfqpk14nu.so"},
        {"NXZFFAX14NU.dll", "libnxzffax14nu.so"},
        {"Codec", "libcodec.so"},
        {"libfoo.so", "libfoo.so"},
        {"LIBBAR", "libbar.so"},
        {"a.dll.dll", "liba.dll.so"},
    };
    for (const Case &c : cases) EXPECT_EQ(z::platform::module_file_name(c.name), c.file) << c.name;
}

// The shared library sits beside the test binary, which holds this library's code (static link).
TEST(Module, FindsModuleBesideOurOwnCode) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string beside(exe, static_cast<size_t>(n));
    beside = beside.substr(0, beside.rfind('/') + 1) + "liborvakit.so";
    if (access(beside.c_str(), F_OK) != 0) GTEST_SKIP() << "shared library not built: " << beside;
    void *m = open_module("ORVAKIT.DLL");
    ASSERT_NE(m, nullptr) << dlerror();
    auto get = reinterpret_cast<int32_t (*)(void)>(module_symbol(m, "Z_GetDefaultXResolution"));
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(), 150);  // the loaded copy attached and made this thread's block
    EXPECT_EQ(module_symbol(m, "no_such_entry"), nullptr);
    EXPECT_EQ(module_symbol(nullptr, "Z_GetDefaultXResolution"), nullptr);
    close_module(m);
    close_module(nullptr);
}

TEST(Module, SearchPathThenNameAsItStands) {
    void *direct = dlopen("libanl.so", RTLD_NOW | RTLD_LOCAL);
    if (direct == nullptr) GTEST_SKIP() << "no libanl.so on the loader path";
    dlclose(direct);
    void *m = open_module("ANL.DLL");  // mapped, found through the loader's search path
    EXPECT_NE(m, nullptr);
    close_module(m);
    m = open_module("libc.so.6");  // mapping gives libc.so.6.so; the name as it stands loads
    EXPECT_NE(m, nullptr);
    close_module(m);
    EXPECT_EQ(open_module("NO_SUCH_MODULE_XYZ.DLL"), nullptr);
    EXPECT_EQ(open_module(""), nullptr);
    EXPECT_EQ(open_module(nullptr), nullptr);
    EXPECT_EQ(open_module("/no/such/libx.so"), nullptr);
}

}  // namespace
