/*
 * Checks that ModulePath and GetModuleFileNameA agree on the test binary's full path, including
 * what happens with a buffer that is too small or null. It also checks that SiblingFilePath
 * replaces the last component of a path.
 */
#include "test_support.h"

#include <cstring>

namespace {

TEST(ModulePath, FullPathAndTruncationAsTheWindowsCallDoes)
{
    const std::string path = ModuleFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).filename(), "win32_core_tests");
    char buffer[4096];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), path.size());
    EXPECT_EQ(std::string(buffer), path);
    char small[8];
    // An 8-byte buffer gets 7 characters and a terminator, and the call returns 8, the buffer
    // size, rather than the path length.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small) << "cut short: the size comes back";
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
    EXPECT_EQ(std::string(small), path.substr(0, 7));
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 10), 0u);
}

TEST(ModulePath, SiblingFilesUseThisPlatformsSeparator)
{
    EXPECT_EQ(SiblingFilePath("/opt/kivo/bin/vylctrl", "ruvari.hlp"), "/opt/kivo/bin/ruvari.hlp");
    const std::string deep = "/" + std::string(600, 'd') + "/vylctrl";
    EXPECT_EQ(SiblingFilePath(deep, "ruvari.hlp"), "/" + std::string(600, 'd') + "/ruvari.hlp") << "any length";
    // A name with no separator yields only the sibling's name.
    EXPECT_EQ(SiblingFilePath("vylctrl", "ruvari.hlp"), "ruvari.hlp");
}

} // namespace
