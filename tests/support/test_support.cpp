/*
 * Provides the test program's main and its shared helpers. main creates a temporary home, enters a
 * work folder inside it, runs every test, and fails the run if any file is left in that folder.
 * LeakCheckedTest compares counts of live memory blocks and open descriptors before and after each
 * test. IsolatedConfigTest builds on it: it points XDG_CONFIG_HOME at a new folder for each test
 * and checks that no registry key stays open. The rest read and write files under the home and
 * copy bytes into and out of movable memory blocks.
 */
#include "test_support.h"

#include "temporary_home.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Set once in main before any test runs; it stays empty until then.
fs::path g_home;

} // namespace

const fs::path& TestHome()
{
    return g_home;
}

fs::path WriteTempFile(const std::string& name, const Bytes& content)
{
    // The file goes straight under the home folder, and an existing file of that name is
    // truncated; write errors are not reported.
    const fs::path path = g_home / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
}

Bytes ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as no bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path TestDataFile(const std::string& name)
{
    return fs::path(KIVO_SOURCE_DIR) / "tests" / "data" / name;
}

fs::path BmpSuiteDir()
{
    return fs::path(KIVO_SOURCE_DIR) / ".." / "shared" / "testdata" / "bmpsuite";
}

std::vector<fs::path> BmpSuiteFiles(const std::string& group)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(BmpSuiteDir() / group))
        if (entry.path().extension() == ".bmp")
            files.push_back(entry.path());
    // directory_iterator gives no fixed order, so the names are sorted to keep parameterised test
    // names stable from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string TestNameOf(const fs::path& file)
{
    // Every character that is not a letter or digit becomes '_', so "q/rgb24-jpeg.bmp" gives
    // "q_rgb24_jpeg".
    std::string name = file.parent_path().filename().string() + "_" + file.stem().string();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // Files are what the program opens. Qt keeps the system's font files and MIME
        // cache open for good, and its worker threads start with wake-up pipes and event
        // descriptors.
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        // Only descriptors outside these three prefixes are counted. A link that cannot be read
        // gives an empty target, and that is counted too.
        if (target.rfind("/usr/share/", 0) != 0 && target.rfind("pipe:", 0) != 0 && target.rfind("anon_inode:", 0) != 0)
            ++count;
    }
    return count;
}

void LeakCheckedTest::SetUp()
{
    m_blocksBefore = GlobalLiveBlockCount();
    m_descriptorsBefore = OpenDescriptorCount();
}

void LeakCheckedTest::TearDown()
{
    EXPECT_EQ(GlobalLiveBlockCount(), m_blocksBefore) << "memory blocks left behind";
    // The failure message lists every open descriptor, the filtered ones included, so the leaked
    // one can be found among them.
    EXPECT_EQ(OpenDescriptorCount(), m_descriptorsBefore) << "file descriptors left open:" << [] {
        std::string list;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            list += " " + fs::read_symlink(entry.path(), error).string();
        }
        return list;
    }();
}

void IsolatedConfigTest::SetUp()
{
    LeakCheckedTest::SetUp();
    // The serial keeps folder names unique when a test runs more than once. Replacing '/', which
    // parameterised names contain, keeps each name a single folder name.
    static int serial = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(++serial);
    for (char& ch : name)
        if (ch == '/')
            ch = '_';
    m_config = g_home / "config" / name;
    fs::create_directories(m_config);
    // From here on the code under test finds its registry hive and profile files in this folder,
    // not the shared .config.
    setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
}

void IsolatedConfigTest::TearDown()
{
    EXPECT_EQ(RegistryOpenKeyCount(), 0u) << "registry keys left open";
    LeakCheckedTest::TearDown();
    // The key check comes first, and XDG_CONFIG_HOME is then pointed back at the home's .config
    // for whatever runs between tests.
    setenv("XDG_CONFIG_HOME", (g_home / ".config").c_str(), 1);
}

HGLOBAL BlockFromBytes(const Bytes& bytes)
{
    // Zero-initialised, so an empty input gives a zero-size block with nothing copied. A failed
    // allocation returns null.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    if (block && !bytes.empty()) {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

Bytes BytesOfBlock(HGLOBAL block)
{
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(block));
    if (!data)
        return {};
    // The whole block is copied, and GlobalSize may report more than was asked for.
    Bytes bytes(data, data + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

namespace {

std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    // No test may touch the real user's settings or files, nor the folder it was started
    // from. The home exists before the test framework evaluates any parameter table.
    const TemporaryHome home({"/tmp/kivo-test-XXXXXX"});
    g_home = home.Folder();
    const fs::path workFolder = g_home / "work";
    fs::create_directories(workFolder);
    // Tests that write relative paths land in this folder, which is checked once the tests are
    // done.
    if (chdir(workFolder.c_str()) != 0) {
        std::perror("kivo tests: cannot enter the temporary working folder");
        return 2;
    }

    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    // Each name left behind is reported, and any one of them makes the run fail with 1.
    for (const std::string& name : NamesIn(workFolder)) {
        std::fprintf(stderr, "kivo tests: a test left '%s' in the working folder\n", name.c_str());
        result = 1;
    }
    return result;
}
