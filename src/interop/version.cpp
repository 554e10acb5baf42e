// Z_VersionInfo: which build of the library is loaded.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "orvakit/interop.h"

namespace z::interop {
namespace {

// Held as a wide string and converted with the current locale, as the record's text fields are
// 8-bit characters.
constexpr wchar_t kProductName[] = L"ORVAKIT(r) for NX DLL for Win32";
constexpr uint32_t kProductLevel = 2;
constexpr uint32_t kMajorVersion = 14;
constexpr uint32_t kMinorVersion = 5;

void copy_text(char *dest, size_t room, const char *text) {
    size_t n = std::strlen(text);
    if (n >= room) n = room - 1;
    std::memcpy(dest, text, n);
}

}  // namespace

Z_STATUS version_info(VersionInfo *info, uint32_t struct_size) {
    if (info == nullptr) return Z_ERR_INVALID_PARAMETER;
    if (struct_size != Z_VERSIONINFO_SIZE) return Z_ERR_BAD_STRUCT_SIZE;
    std::memset(info, 0, sizeof *info);
    info->StructSize = Z_VERSIONINFO_SIZE;
    char name[sizeof info->ProductName] = {};
    std::mbstate_t state{};
    const wchar_t *src = kProductName;
    size_t n = std::wcsrtombs(name, &src, sizeof name - 1, &state);
    if (n == static_cast<size_t>(-1)) name[0] = '\0';
    copy_text(info->ProductName, sizeof info->ProductName, name);
    info->ProductLevel = kProductLevel;
    info->MajorVersion = kMajorVersion;
    info->MinorVersion = kMinorVersion;
    copy_text(info->BuildDate, sizeof info->BuildDate, __DATE__);
    copy_text(info->BuildTime, sizeof info->BuildTime, __TIME__);
    return Z_SUCCESS;
}

}  // namespace z::interop

extern "C" Z_API Z_STATUS Z_VersionInfo(VersionInfo *info, uint32_t struct_size) {
    return z::interop::version_info(info, struct_size);
}
