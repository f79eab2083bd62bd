// Arbitrary bytes through the registry editor file parser. What it accepts must survive
// being written back out as a file and parsed again: the same keys, values and data.
#include "reg_file.h"
#include "reg_key_name.h"

#include <cstdlib>
#include <string>

namespace {

std::string FileOf(const RegFileParse& parsed)
{
    std::string text = "Windows Registry Editor Version 5.00\r\n";
    for (const RegFileKey& key : parsed.keys) {
        text += "\r\n[" + std::string(key.remove ? "-" : "") + FullKeyName(key.subKey) + "]\r\n";
        for (const RegFileValue& value : key.values) {
            if (value.remove)
                text += (value.name.empty() ? std::string("@") : EditorQuoted(value.name)) + "=-\r\n";
            else
                text += EditorLine({value.name, value.type, value.data}) + "\r\n";
        }
    }
    return text;
}

bool SameValues(const RegFileValue& a, const RegFileValue& b)
{
    return a.name == b.name && a.remove == b.remove && (a.remove || (a.type == b.type && a.data == b.data));
}

bool SameKeys(const RegFileKey& a, const RegFileKey& b)
{
    if (a.subKey != b.subKey || a.remove != b.remove || a.values.size() != b.values.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        if (!SameValues(a.values[i], b.values[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RegFileParse parsed = ParseRegFile({reinterpret_cast<const char*>(data), size});
    if (!parsed.error.empty())
        return 0;
    const RegFileParse again = ParseRegFile(FileOf(parsed));
    if (!again.error.empty() || again.keys.size() != parsed.keys.size())
        std::abort(); // what was accepted is written in a form the parser refuses
    for (std::size_t i = 0; i < parsed.keys.size(); ++i)
        if (!SameKeys(parsed.keys[i], again.keys[i]))
            std::abort();
    return 0;
}
