// Arbitrary bytes as a private profile file. The first section header and the first
// entry line after it name what is looked up, so plain .ini seeds reach real entries.
// For names the format can hold, an entry written must read back as written.
#include "fuzz_home.h"
#include "profile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Text between the first '[' and the next ']', and the name before the first '=' of the
// line after that: a naive scan, independent of the parser under test.
void PickNames(const std::string& text, std::string& section, std::string& entry)
{
    const auto open = text.find('[');
    const auto close = open == std::string::npos ? open : text.find(']', open);
    if (close == std::string::npos)
        return;
    section = text.substr(open + 1, close - open - 1);
    const auto lineStart = text.find('\n', close);
    if (lineStart == std::string::npos)
        return;
    const auto equals = text.find('=', lineStart);
    if (equals != std::string::npos)
        entry = text.substr(lineStart + 1, equals - lineStart - 1);
}

// Names the file format can carry unchanged: no blanks at either end, no line breaks,
// none of the characters that structure the file.
bool Representable(const std::string& name)
{
    return !name.empty() && name.front() != ' ' && name.front() != '\t' && name.back() != ' ' && name.back() != '\t' &&
           name.find_first_of("[]=\r\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = FuzzConfigFolder() + "/fuzz.ini";
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string section = "Program";
    std::string entry = "QFactor";
    PickNames(text, section, entry);
    // Names reach the profile functions as C strings.
    section = section.c_str();
    entry = entry.c_str();

    GetPrivateProfileIntA(section.c_str(), entry.c_str(), -1, path.c_str());
    char buffer[16];
    const DWORD copied = GetPrivateProfileStringA(section.c_str(), entry.c_str(), "", buffer,
                                                  1 + static_cast<DWORD>(size % sizeof buffer), path.c_str());
    if (copied >= sizeof buffer || buffer[copied] != '\0')
        std::abort();

    if (Representable(section) && Representable(entry)) {
        if (!WritePrivateProfileStringA(section.c_str(), entry.c_str(), "-12345", path.c_str()))
            std::abort();
        if (static_cast<int>(GetPrivateProfileIntA(section.c_str(), entry.c_str(), 0, path.c_str())) != -12345)
            std::abort(); // the entry just written must be the one found
    }
    return 0;
}
