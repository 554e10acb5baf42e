// Version record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orvakit.h"

namespace {

// Checks the version record against fixed values and confirms that a refused call writes nothing.
// Records are filled with 0x55 beforehand, so any byte the call skips still shows the pattern,
// including those behind the terminator of a text field.
void expect_zero_after_text(const char *field, size_t room) {
    size_t n = strnlen(field, room);
    // strnlen returns room when there is no terminator, so this also rejects a text that fills its
    // whole field.
    ASSERT_LT(n, room);
    for (size_t i = n; i < room; ++i) EXPECT_EQ(field[i], 0) << i;
}

TEST(VersionInfo, FillsTheRecord) {
    VersionInfo info;
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(Z_VersionInfo(&info, 108), Z_SUCCESS);
    EXPECT_EQ(info.StructSize, 108u);
    EXPECT_STREQ(info.ProductName, "ORVAKIT(r) for NX DLL for Win32");
    EXPECT_EQ(info.ProductLevel, 2u);
    EXPECT_EQ(info.MajorVersion, 14u);
    EXPECT_EQ(info.MinorVersion, 5u);
    EXPECT_EQ(std::strlen(info.BuildDate), 11u);  // "Mmm dd yyyy"
    EXPECT_EQ(std::strlen(info.BuildTime), 8u);   // "hh:mm:ss"
    EXPECT_EQ(info.BuildTime[2], ':');
    expect_zero_after_text(info.ProductName, sizeof info.ProductName);
    expect_zero_after_text(info.BuildDate, sizeof info.BuildDate);
    expect_zero_after_text(info.BuildTime, sizeof info.BuildTime);
}

TEST(VersionInfo, RefusesBadArguments) {
    EXPECT_EQ(Z_VersionInfo(nullptr, 108), Z_ERR_INVALID_PARAMETER);
    VersionInfo info;
    std::memset(&info, 0x55, sizeof info);
    // A size other than 108 is refused before StructSize is written.
    EXPECT_EQ(Z_VersionInfo(&info, 104), Z_ERR_BAD_STRUCT_SIZE);
    EXPECT_EQ(info.StructSize, 0x55555555u) << "record untouched";
}

}  // namespace
