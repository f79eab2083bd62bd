// Shared helpers of the test programs: isolation of the user's folders, leak checks,
// temporary files and generated bitmaps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "win32.h"
#include "win32_test_hooks.h"

using Bytes = std::vector<std::uint8_t>;

// The temporary folder that HOME and XDG_CONFIG_HOME point at for this test program.
const std::filesystem::path& TestHome();

// Writes bytes to a new file under the test folder and returns its path.
std::filesystem::path WriteTempFile(const std::string& name, const Bytes& content);
Bytes ReadWholeFile(const std::filesystem::path& path);

// A file of the project's own test data (tests/data).
std::filesystem::path TestDataFile(const std::string& name);

// The public BMP test corpus (good, questionable and bad files).
std::filesystem::path BmpSuiteDir();
std::vector<std::filesystem::path> BmpSuiteFiles(const std::string& group);
// "g/pal8-0.bmp" -> "g_pal8_0": a name that parameterised tests accept.
std::string TestNameOf(const std::filesystem::path& file);

std::size_t OpenDescriptorCount();

// Fails the test when it leaves a memory block or a file descriptor behind.
class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::size_t m_blocksBefore = 0;
    std::size_t m_descriptorsBefore = 0;
};

// Gives each test a config folder of its own (so a fresh registry hive and fresh profile
// files) and fails it when it leaves a registry key open.
class IsolatedConfigTest : public LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& ConfigFolder() const { return m_config; }

private:
    std::filesystem::path m_config;
};

template <typename Param>
class LeakCheckedTestWithParam : public LeakCheckedTest, public ::testing::WithParamInterface<Param> {};

// Copies bytes into a new movable block; the caller frees it.
HGLOBAL BlockFromBytes(const Bytes& bytes);
Bytes BytesOfBlock(HGLOBAL block);
