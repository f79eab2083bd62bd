/*
 * Exercises the private-profile calls on INI files kept in an isolated config folder. It covers
 * parsing an entry's leading decimal, falling back to the default for absent files, sections or
 * entries, and case-insensitive names. It also covers how writes create, replace and delete
 * entries while leaving the rest of the file in place. A last test checks wsprintfA's %d output at
 * the int range limit.
 */
#include "test_support.h"

#include <fstream>

namespace {

class ProfileTest : public IsolatedConfigTest {
protected:
    // Reads a whole file from the config folder back as text, so a test can compare the exact
    // bytes a write produced.
    std::string Text(const char* file)
    {
        const Bytes b = ReadWholeFile(ConfigFolder() / file);
        return std::string(b.begin(), b.end());
    }
    // The temporary stream is flushed and closed at the end of the full expression, so the file is
    // complete before the next call reads it.
    void Write(const char* file, const std::string& text) { std::ofstream(ConfigFolder() / file) << text; }
};

struct IntCase {
    const char* name;
    const char* value;
    UINT expected;
};

class ProfileIntTest : public ProfileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(ProfileIntTest, ParsesLeadingDecimal)
{
    Write("parse.ini", std::string("[Program]\nQFactor=") + GetParam().value + "\n");
    // None of the expected values is 77, so a case that wrongly fell back to the default would
    // fail.
    EXPECT_EQ(GetPrivateProfileIntA("Program", "QFactor", 77, "parse.ini"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ProfileIntTest,
                         ::testing::Values(IntCase{"Plain", "128", 128}, IntCase{"LeadingBlanks", "  \t42", 42},
                                           IntCase{"Negative", "-5", static_cast<UINT>(-5)}, IntCase{"Plus", "+9", 9},
                                           IntCase{"TrailingText", "12abc", 12}, IntCase{"NoDigits", "abc", 0},
                                           IntCase{"Empty", "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, MissingFileSectionOrEntryGivesTheDefault)
{
    EXPECT_EQ(GetPrivateProfileIntA("Program", "QFactor", 7, "absent.ini"), 7u);
    Write("p.ini", "[Other]\nQFactor=1\n[Program]\nFormat=2\n");
    EXPECT_EQ(GetPrivateProfileIntA("Program", "QFactor", 7, "p.ini"), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("Missing", "Format", -1, "p.ini"), static_cast<UINT>(-1));
    EXPECT_EQ(GetPrivateProfileIntA("PROGRAM", "format", 7, "p.ini"), 2u) << "names are case-insensitive";
}

TEST_F(ProfileTest, WritesCreateReplaceAndKeepTheRest)
{
    ASSERT_TRUE(WritePrivateProfileStringA("Program", "QFactor", "-5", "w.ini"));
    EXPECT_EQ(Text("w.ini"), "[Program]\nQFactor=-5\n");
    ASSERT_TRUE(WritePrivateProfileStringA("program", "QFACTOR", "9", "w.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Program", "Format", "10", "w.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Recent", "File1", "/tmp/a.bmp", "w.ini"));
    // A new section is appended after a blank line, while a new entry in an existing section goes
    // at that section's end.
    EXPECT_EQ(Text("w.ini"), "[Program]\nQFactor=9\nFormat=10\n\n[Recent]\nFile1=/tmp/a.bmp\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Program", "QFactor", nullptr, "w.ini"));
    // A null value deletes one entry, and a null entry name deletes the whole Recent section,
    // leaving only the blank separator line.
    ASSERT_TRUE(WritePrivateProfileStringA("Recent", nullptr, nullptr, "w.ini"));
    EXPECT_EQ(Text("w.ini"), "[Program]\nFormat=10\n\n");
    // A value that contains a line break is refused.
    EXPECT_FALSE(WritePrivateProfileStringA("Program", "Bad", "two\nlines", "w.ini"));
}

TEST_F(ProfileTest, PathsAreUsedAsGiven)
{
    const auto path = (ConfigFolder() / "sub" / "given.ini").string();
    ASSERT_TRUE(WritePrivateProfileStringA("S", "E", "3", path.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("S", "E", 0, path.c_str()), 3u);
    // A full path is used as given and is not taken as a name inside the config folder.
    EXPECT_FALSE(std::filesystem::exists(ConfigFolder() / "given.ini"));
}

TEST(TextFormat, FormatsDecimal)
{
    char buffer[16];
    // INT_MIN is written as -2147483647 - 1 because 2147483648 alone does not fit in an int, and
    // its 11 characters are the return value.
    EXPECT_EQ(wsprintfA(buffer, "%d", -2147483647 - 1), 11);
    EXPECT_STREQ(buffer, "-2147483648");
    wsprintfA(buffer, "%d", 0);
    EXPECT_STREQ(buffer, "0");
}

} // namespace
