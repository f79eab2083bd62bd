/*
 * Runs the reg command-line tool in-process through RunReg and checks what it prints, what exit
 * status it returns and what it leaves in the registry. Each call gets its standard input from a
 * string and has its standard output and error captured. The tests cover query formatting,
 * confirmation prompts, export and import round trips, refusals of bad arguments and malformed
 * .reg files, read-only and unusual hive files, and very deep key trees. Within a test the calls
 * build on each other's registry changes, so their order matters. Some tests also use the registry
 * API directly to make data the tool itself cannot write.
 */
#include "reg_tool.h"
#include "test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace {

// The exit status and the complete text one RunReg call wrote to each of its two streams.
struct Result {
    int status;
    std::string out;
    std::string err;
};

class RegToolTest : public IsolatedConfigTest {
protected:
    // Fresh streams for each call keep one call's output out of the next. The default empty input
    // means any confirmation prompt meets end of input, which the tool treats as a no.
    Result Run(std::vector<std::string> args, const std::string& input = "")
    {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        // The argument list starts at the verb, with no program name before it.
        const int status = RunReg(args, in, out, err);
        return {status, out.str(), err.str()};
    }
};

// The key is given with the short hive name, but query prints it with the long name
// HKEY_CURRENT_USER. Its spaces and dot check that paths are not split on them.
const char* const kKey = "HKCU\\Software\\Halvern\\Kivo Verbolt 1.95\\Program";

// The four adds cover an explicit type, a lower-case type name, REG_SZ as the default when /t is
// left out, and binary data given as hex digits.
TEST_F(RegToolTest, AddThenQueryShowsEachType)
{
    // Decimal input: 128 is stored and later shown as 0x80.
    EXPECT_EQ(Run({"add", kKey, "/v", "QFactor", "/t", "REG_DWORD", "/d", "128", "/f"}).status, 0);
    EXPECT_EQ(Run({"add", kKey, "/v", "Format", "/t", "reg_dword", "/d", "0x15", "/f"}).status, 0);
    // No /t option, so the value is stored as REG_SZ.
    EXPECT_EQ(Run({"add", kKey, "/v", "Name", "/d", "Kivo", "/f"}).status, 0);
    EXPECT_EQ(Run({"add", kKey, "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10", "/f"}).status, 0);

    // The long hive name is also accepted as input.
    const Result query = Run({"query", "HKEY_CURRENT_USER\\Software\\Halvern\\Kivo Verbolt 1.95\\Program"});
    EXPECT_EQ(query.status, 0);
    // Values come out sorted by name. Each is indented four spaces, with four spaces between
    // fields. A DWORD prints as 0x hex and binary as upper-case hex digits. The listing opens and
    // closes with a blank line.
    EXPECT_EQ(query.out, "\nHKEY_CURRENT_USER\\Software\\Halvern\\Kivo Verbolt 1.95\\Program\n"
                         "    Blob    REG_BINARY    00FF10\n"
                         "    Format    REG_DWORD    0x15\n"
                         "    Name    REG_SZ    Kivo\n"
                         "    QFactor    REG_DWORD    0x80\n\n");
    // The value name matches without regard to case, and the output shows the stored spelling
    // QFactor.
    const Result one = Run({"query", kKey, "/v", "qfactor"});
    EXPECT_NE(one.out.find("QFactor    REG_DWORD    0x80"), std::string::npos);
}

// One table row: the test-name suffix, the argument list, and a substring that must appear on
// stderr.
struct BadCall {
    const char* name;
    std::vector<std::string> args;
    const char* message; // part of what goes to stderr
};

class RegToolBadCallTest : public RegToolTest, public ::testing::WithParamInterface<BadCall> {};

// Every refused call must exit with status 1 and explain itself on stderr.
TEST_P(RegToolBadCallTest, ExplainsAndFails)
{
    const Result result = Run(GetParam().args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// 4294967296 is 2^32, one more than a 32-bit DWORD holds. "abc" has an odd number of hex digits.
// HKCU\Software is refused even with /f, and hives other than HKCU are refused outright.
INSTANTIATE_TEST_SUITE_P(
    Calls, RegToolBadCallTest,
    ::testing::Values(
        BadCall{"NoArguments", {}, "Usage"}, BadCall{"UnknownVerb", {"copy", "HKCU"}, "Unknown operation"},
        BadCall{"OtherHive", {"query", "HKLM\\Software"}, "only HKCU"},
        BadCall{"MissingKey", {"query", "HKCU\\Software\\Nobody"}, "unable to find"},
        BadCall{"MissingValue", {"query", "HKCU\\Software", "/v", "Nothing"}, "unable to find"},
        BadCall{"BadType", {"add", "HKCU\\Software\\X", "/v", "a", "/t", "REG_FOO", "/d", "1"}, "Invalid type"},
        BadCall{"DwordTooLarge",
                {"add", "HKCU\\Software\\X", "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"},
                "not valid"},
        BadCall{
            "DwordNotANumber", {"add", "HKCU\\Software\\X", "/v", "a", "/t", "REG_DWORD", "/d", "12x"}, "not valid"},
        BadCall{"OddBinary", {"add", "HKCU\\Software\\X", "/v", "a", "/t", "REG_BINARY", "/d", "abc"}, "not valid"},
        BadCall{"OptionWithoutValue", {"add", "HKCU\\Software\\X", "/v"}, "needs a value"},
        BadCall{"UnknownOption", {"query", "HKCU\\Software", "/z"}, "Invalid option"},
        BadCall{"DeleteSoftware", {"delete", "HKCU\\Software", "/f"}, "Refusing"},
        BadCall{"ImportMissingFile", {"import", "/nonexistent/file.reg"}, "Cannot read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegToolTest, OverwriteAndDeleteAskFirst)
{
    // With /f, an existing value is overwritten without a prompt.
    Run({"add", kKey, "/v", "QFactor", "/t", "REG_DWORD", "/d", "1", "/f"});
    // Without /f the overwrite asks first. A "no" answer ends the call with status 1 and keeps the
    // old value, as the next query shows.
    EXPECT_EQ(Run({"add", kKey, "/v", "QFactor", "/t", "REG_DWORD", "/d", "2"}, "no\n").status, 1);
    EXPECT_NE(Run({"query", kKey, "/v", "QFactor"}).out.find("0x1"), std::string::npos);
    EXPECT_EQ(Run({"add", kKey, "/v", "QFactor", "/t", "REG_DWORD", "/d", "2"}, "yes\n").status, 0);
    EXPECT_NE(Run({"query", kKey, "/v", "QFactor"}).out.find("0x2"), std::string::npos);
    // With empty input the prompt reads end of file, and the delete is refused.
    EXPECT_EQ(Run({"delete", kKey, "/v", "QFactor"}, "").status, 1) << "no answer means no";
    // "y" counts as yes, just as "yes" does above.
    EXPECT_EQ(Run({"delete", kKey, "/v", "QFactor"}, "y\n").status, 0);
    EXPECT_EQ(Run({"query", kKey, "/v", "QFactor"}).status, 1);
    Run({"add", kKey, "/v", "One", "/d", "1", "/f"});
    Run({"add", kKey, "/v", "Two", "/d", "2", "/f"});
    // /va removes every value but keeps the key, so the query below prints only the key name
    // between blank lines.
    EXPECT_EQ(Run({"delete", kKey, "/va", "/f"}).status, 0);
    EXPECT_EQ(Run({"query", kKey}).out, "\nHKEY_CURRENT_USER\\Software\\Halvern\\Kivo Verbolt 1.95\\Program\n\n");
    // Deleting the parent key removes the whole subtree, including kKey.
    EXPECT_EQ(Run({"delete", "HKCU\\Software\\Halvern", "/f"}).status, 0);
    EXPECT_EQ(Run({"query", "HKCU\\Software\\Halvern"}).status, 1);
}

TEST_F(RegToolTest, ExportDeleteImportGivesTheSameValues)
{
    // The parent of kKey, so export, delete and import each cover kKey and the empty key made
    // below.
    const std::string top = "HKCU\\Software\\Halvern";
    Run({"add", kKey, "/v", "Compression On", "/t", "REG_DWORD", "/d", "1", "/f"});
    // The quotes and backslash check that export escapes string data and import reads it back.
    Run({"add", kKey, "/v", "Path", "/d", "C:\\Kivo \"quoted\"", "/f"});
    // /ve sets the unnamed default value.
    Run({"add", kKey, "/ve", "/d", "default", "/f"});
    // 200 and 2000 hex digits make binary values of 100 and 1000 bytes.
    Run({"add", kKey, "/v", "Long", "/t", "REG_BINARY", "/d", std::string(200, 'a'), "/f"});
    Run({"add", kKey, "/v", "Longer", "/t", "REG_BINARY", "/d", std::string(2000, 'b'), "/f"});
    // The \0 in the data separates the two strings of the multi-string value.
    Run({"add", kKey, "/v", "Multi", "/t", "REG_MULTI_SZ", "/d", "one\\0two", "/f"});
    // 0x123456789 needs 33 bits, so a QWORD that does not fit in a DWORD is carried.
    Run({"add", kKey, "/v", "Big", "/t", "REG_QWORD", "/d", "0x123456789", "/f"});
    // A key with no values must also survive the round trip.
    Run({"add", top + "\\Empty Key"});
    // Values that have no text form of their own travel as hex.
    HKEY key = nullptr;
    // Opens the key through the API to store data that the add verb does not produce.
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Halvern\\Kivo Verbolt 1.95\\Program", 0, KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    // Three bytes of REG_SZ data with no terminating NUL.
    RegSetValueExA(key, "Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3);
    // A DWORD value only one byte long.
    RegSetValueExA(key, "ShortDword", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\x05"), 1);
    RegCloseKey(key);

    // A recursive listing taken before the round trip. Comparing it after the import proves every
    // key, value and type came back.
    const std::string before = Run({"query", top, "/s"}).out;
    const auto file = (ConfigFolder() / "export.reg").string();
    ASSERT_EQ(Run({"export", top, file}).status, 0);
    const Bytes exported = ReadWholeFile(file);
    // The export begins with the header as single-byte text at offset zero, with no byte-order
    // mark in front.
    EXPECT_EQ(std::string(exported.begin(), exported.begin() + 36), "Windows Registry Editor Version 5.00");

    ASSERT_EQ(Run({"delete", top, "/f"}).status, 0);
    ASSERT_EQ(Run({"import", file}).status, 0);
    EXPECT_EQ(Run({"query", top, "/s"}).out, before);
    // The target file already exists, so export asks. Answering "n" gives status 1.
    EXPECT_EQ(Run({"export", top, file}, "n\n").status, 1) << "an existing file is not replaced unasked";
    // /y would overwrite without asking, but the key does not exist, so the call fails.
    EXPECT_EQ(Run({"export", "HKCU\\Software\\Nobody", file, "/y"}).status, 1);
    // The file still holds exactly what the first export wrote.
    EXPECT_EQ(ReadWholeFile(file), exported) << "a failed export leaves the earlier file";
}

// One malformed file: its text, the expected stderr substring, and whether it is written as
// UTF-16.
struct ImportCase {
    const char* name;
    std::string text;
    const char* message;
    bool utf16 = false;
};

// Prefixes the little-endian byte-order mark FF FE and widens each char to a two-byte unit with a
// zero high byte. For example, "a" becomes 61 00. This maps each byte to the code point of the
// same value, so it only carries ASCII faithfully.
Bytes Utf16(const std::string& text)
{
    Bytes bytes{0xFF, 0xFE};
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

class RegToolImportTest : public RegToolTest, public ::testing::WithParamInterface<ImportCase> {};

// A refused file changes nothing, not even what its lines before the fault would add.
TEST_P(RegToolImportTest, MalformedFilesAreRefusedWithTheLineAndChangeNothing)
{
    // Seeds a value so the snapshot is not empty and a refused import can be seen to leave it
    // alone.
    ASSERT_EQ(Run({"add", kKey, "/v", "QFactor", "/t", "REG_DWORD", "/d", "40", "/f"}).status, 0);
    // A recursive listing of the whole hive, taken to compare against after the refused import.
    const std::string before = Run({"query", "HKCU", "/s"}).out;
    const auto& text = GetParam().text;
    const auto file = ConfigFolder() / "bad.reg";
    // WriteTempFile writes under TestHome, and the copy below puts the file into the config
    // folder, which is where the import reads it.
    WriteTempFile("bad.reg", GetParam().utf16 ? Utf16(text) : Bytes(text.begin(), text.end()));
    std::filesystem::copy_file(TestHome() / "bad.reg", file, std::filesystem::copy_options::overwrite_existing);
    const Result result = Run({"import", file.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    // The error must be exactly one line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line: " << result.err;
    EXPECT_EQ(Run({"query", "HKCU", "/s"}).out, before);
}

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
// Lines 3 and 4 add a value; a faulty line 5 must undo that too.
const std::string kAddThenDelete = kHeader + "[HKCU\\Software\\Added]\r\n\"a\"=dword:1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RegToolImportTest,
    ::testing::Values(
        ImportCase{"NoHeader", "[HKEY_CURRENT_USER\\Software\\X]\r\n", "Not a registry file"},
        ImportCase{"ValueBeforeKey", kHeader + "\"a\"=dword:1\r\n", "Line 3"},
        ImportCase{"OtherHive", kHeader + "[HKEY_LOCAL_MACHINE\\Software]\r\n", "only HKCU"},
        ImportCase{"BadDword", kHeader + "[HKCU\\Software\\X]\r\n\"a\"=dword:123456789\r\n", "Line 4"},
        ImportCase{"BadHex", kHeader + "[HKCU\\Software\\X]\r\n\"a\"=hex:1,zz\r\n", "Malformed value data"},
        ImportCase{"OpenQuote", kHeader + "[HKCU\\Software\\X]\r\n\"a=\"b\"\r\n", "Line 4"},
        ImportCase{"UnclosedKey", kHeader + "[HKCU\\Software\\X\r\n", "must end with"},
        ImportCase{"EmptyKeyName", kHeader + "[HKCU\\Software\\\\X]\r\n", "Line 3"},
        // Line numbers count the lines a long value is continued on.
        ImportCase{"FaultAfterContinuedLines",
                   kHeader + "[HKCU\\Software\\X]\r\n\"a\"=hex:01,\\\r\n  02,\\\r\n  03\r\n\"b\"=dword:zz\r\n",
                   "Line 7"},
        ImportCase{"WipeTheRoot", kAddThenDelete + "[-HKEY_CURRENT_USER]\r\n", "Line 5: Refusing"},
        ImportCase{"WipeTheRootWithBackslash", kAddThenDelete + "[-HKCU\\]\r\n", "Line 5: Refusing"},
        ImportCase{"WipeSoftware", kAddThenDelete + "[-HKEY_CURRENT_USER\\Software]\r\n",
                   "Line 5: Refusing to delete HKEY_CURRENT_USER\\Software."},
        ImportCase{"WipeSoftwareInOtherCase", kAddThenDelete + "[-hkcu\\SOFTWARE\\]\r\n", "Line 5: Refusing"},
        ImportCase{"NulInValueName", kHeader + "[HKCU\\Software\\X]\r\n\"a" + std::string(1, '\0') + "b\"=dword:1\r\n",
                   "Line 4: A value name holds a NUL character", true},
        ImportCase{"NulInKeyName", kHeader + "[HKCU\\Software\\X" + std::string(1, '\0') + "Y]\r\n",
                   "Line 3: A key name holds a NUL character", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One UTF-16 file sets a value, sets and then removes a second one with =-, and deletes a key that
// has a subkey.
TEST_F(RegToolTest, ImportsUtf16FilesAndDeletions)
{
    const std::string text = kHeader + "[HKEY_CURRENT_USER\\Software\\Y]\r\n\"a\"=dword:00000007\r\n\"b\"=\"x\"\r\n"
                                       "\"b\"=-\r\n[-HKEY_CURRENT_USER\\Software\\Gone]\r\n";
    // Gone gets a child, Deep, so the [-...] line must delete recursively.
    Run({"add", "HKCU\\Software\\Gone\\Deep"});
    const auto file = WriteTempFile("utf16.reg", Utf16(text));
    ASSERT_EQ(Run({"import", file.string()}).status, 0);
    EXPECT_NE(Run({"query", "HKCU\\Software\\Y", "/v", "a"}).out.find("0x7"), std::string::npos);
    // b was set and then removed within the same file, so the query no longer finds it.
    EXPECT_EQ(Run({"query", "HKCU\\Software\\Y", "/v", "b"}).status, 1);
    EXPECT_EQ(Run({"query", "HKCU\\Software\\Gone"}).status, 1);
}

// Found by fuzzing: a blank line that ends a continued value has no text to move, and
// moving it from nowhere was undefined behaviour.
TEST_F(RegToolTest, ContinuedValueMayEndOnABlankLine)
{
    // After the blank continuation line, b must still be read as a value line of its own.
    const std::string text = kHeader + "[HKCU\\Software\\X]\r\n\"a\"=hex:01,02\\\r\n  \r\n\"b\"=dword:00000003\r\n";
    const auto file = WriteTempFile("blank-continuation.reg", Bytes(text.begin(), text.end()));
    ASSERT_EQ(Run({"import", file.string()}).status, 0);
    EXPECT_NE(Run({"query", "HKCU\\Software\\X", "/v", "a"}).out.find("0102"), std::string::npos);
    EXPECT_NE(Run({"query", "HKCU\\Software\\X", "/v", "b"}).out.find("0x3"), std::string::npos);
}

// Keys that go down, across, up and away again, and come back after a deletion, each
// land where their own line names them.
TEST_F(RegToolTest, ImportPlacesKeysWhateverTheOrder)
{
    // A\B creates A on the way. "a\C" must land in the same A, since names match without regard to
    // case. Z\Y\X creates three empty levels. C is deleted and then recreated as D's parent, and
    // the bare [HKCU] takes a value on the hive root.
    const std::string text = kHeader + "[HKCU\\Software\\A\\B]\r\n\"b\"=dword:1\r\n"
                                       "[HKCU\\Software\\a\\C]\r\n\"c\"=dword:2\r\n"
                                       "[HKCU\\Software\\A]\r\n\"a\"=dword:3\r\n"
                                       "[HKCU\\Software\\Z\\Y\\X]\r\n"
                                       "[-HKCU\\Software\\A\\C]\r\n"
                                       "[HKCU\\Software\\A\\C\\D]\r\n\"d\"=dword:4\r\n"
                                       "[HKCU]\r\n\"top\"=dword:5\r\n";
    const auto file = WriteTempFile("order.reg", Bytes(text.begin(), text.end()));
    ASSERT_EQ(Run({"import", file.string()}).status, 0);
    // C is listed with no values because only the path to D recreated it. Each nested key adds its
    // own closing blank line, which explains the run of newlines at the end.
    EXPECT_EQ(Run({"query", "HKCU\\Software\\A", "/s"}).out,
              "\nHKEY_CURRENT_USER\\Software\\A\n    a    REG_DWORD    0x3\n"
              "\nHKEY_CURRENT_USER\\Software\\A\\B\n    b    REG_DWORD    0x1\n\n"
              "\nHKEY_CURRENT_USER\\Software\\A\\C\n"
              "\nHKEY_CURRENT_USER\\Software\\A\\C\\D\n    d    REG_DWORD    0x4\n\n\n\n");
    EXPECT_EQ(Run({"query", "HKCU\\Software\\Z\\Y\\X"}).status, 0);
    EXPECT_NE(Run({"query", "HKCU", "/v", "top"}).out.find("0x5"), std::string::npos);
}

TEST_F(RegToolTest, HelpAndVersionGoToStandardOutput)
{
    // Each help spelling must exit 0, print to stdout starting with "Usage:", and leave stderr
    // empty.
    for (const char* option : {"--help", "/?", "-h"}) {
        const Result help = Run({option});
        EXPECT_EQ(help.status, 0);
        // rfind with position 0 only matches at the start, so this checks that help starts with
        // "Usage:".
        EXPECT_EQ(help.out.rfind("Usage:", 0), 0u) << option;
        EXPECT_NE(help.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole version output must be "reg", a dotted number with at least two parts, and one
    // newline.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("reg [0-9]+\\.[0-9]+(\\.[0-9]+)*\n"))) << version.out;
}

// Reads go on as usual; every change fails with a message that says why, and the hive
// file keeps every byte.
TEST_F(RegToolTest, ReadOnlyHiveIsQueriedAndNeverChanged)
{
    ASSERT_EQ(Run({"add", kKey, "/v", "QFactor", "/t", "REG_DWORD", "/d", "40", "/f"}).status, 0);
    // Makes the hive file owner- and group-readable only; permissions() replaces the old bits, so
    // write access is gone.
    const std::filesystem::path hive = RegistryHivePath();
    std::filesystem::permissions(hive, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // Byte snapshot of the hive, to compare after every refused change.
    const Bytes before = ReadWholeFile(hive);

    // 40 is stored, which query shows as 0x28.
    EXPECT_NE(Run({"query", kKey, "/v", "QFactor"}).out.find("0x28"), std::string::npos);
    const auto file = (ConfigFolder() / "kept.reg").string();
    // Export only reads the hive and writes elsewhere, so it still succeeds.
    EXPECT_EQ(Run({"export", kKey, file}).status, 0);
    // Every changing verb, including import of the file just exported.
    const std::vector<std::vector<std::string>> changes = {
        {"add", kKey, "/v", "QFactor", "/t", "REG_DWORD", "/d", "41", "/f"},
        {"add", "HKCU\\Software\\New"},
        {"delete", kKey, "/f"},
        {"delete", kKey, "/va", "/f"},
        {"import", file},
    };
    for (const auto& change : changes) {
        const Result result = Run(change);
        EXPECT_EQ(result.status, 1) << change[0];
        EXPECT_NE(result.err.find("is read-only; nothing was changed"), std::string::npos) << result.err;
    }
    EXPECT_EQ(ReadWholeFile(hive), before);
    // Gives write permission back to the owner. This line runs even when an EXPECT above failed,
    // because EXPECT does not end the test.
    std::filesystem::permissions(hive, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(RegToolTest, OddHivePathsAreNamed)
{
    const std::filesystem::path hive = RegistryHivePath();
    // The hive's folder may not exist yet, and mkfifo needs it.
    std::filesystem::create_directories(hive.parent_path());
    // A FIFO where the hive should be.
    ASSERT_EQ(mkfifo(hive.c_str(), 0600), 0);
    EXPECT_NE(Run({"query", "HKCU"}).err.find("is not a regular file"), std::string::npos);
    std::filesystem::remove(hive);
    // hive-loop points at hive and hive points back at hive-loop, making a two-link cycle.
    std::filesystem::create_symlink(hive, hive.string() + "-loop");
    std::filesystem::create_symlink(hive.string() + "-loop", hive);
    EXPECT_NE(Run({"query", "HKCU"}).err.find("too many levels of links"), std::string::npos);
}

// A tree deeper than the hive's own cascades could follow is listed, exported, deleted
// and imported again in full.
TEST_F(RegToolTest, DeepTreesMakeTheRoundTrip)
{
    constexpr int kDepth = 1100;
    HKEY parent = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent, nullptr),
        ERROR_SUCCESS);
    // Each step creates a child named k under the key from the step before, with v set to the
    // depth. The parent handle is closed once the child is open, so only one handle stays open.
    for (int i = 0; i < kDepth; ++i) {
        HKEY child = nullptr;
        ASSERT_EQ(RegCreateKeyExA(parent, "k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
        const DWORD value = static_cast<DWORD>(i);
        RegSetValueExA(child, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(parent);
        parent = child;
    }
    RegCloseKey(parent);

    const Result listed = Run({"query", "HKCU\\Software\\Deep", "/s"});
    ASSERT_EQ(listed.status, 0);
    // Every key prints a blank line, its name line, one line per value, and a closing blank line.
    // Deep has no values and each of the 1100 k keys has one. That gives 3 + 4 × 1100 = 4403 = 4 ×
    // 1101 − 1.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4 * (kDepth + 1) - 1);
    const auto file = (ConfigFolder() / "deep.reg").string();
    ASSERT_EQ(Run({"export", "HKCU\\Software\\Deep", file}).status, 0);
    ASSERT_EQ(Run({"delete", "HKCU\\Software\\Deep", "/f"}).status, 0);
    EXPECT_EQ(Run({"query", "HKCU\\Software\\Deep"}).status, 1);
    ASSERT_EQ(Run({"import", file}).status, 0);
    // After deletion and import, the whole tree lists exactly as before.
    EXPECT_EQ(Run({"query", "HKCU\\Software\\Deep", "/s"}).out, listed.out);
}

} // namespace
