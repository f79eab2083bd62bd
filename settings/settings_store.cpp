/*
 * Keeps per-user integers either in the registry or in a profile file, chosen by the names
 * SetSettingsKeys copies into settingsStore, so it must run before the first read or write. In
 * registry mode, each call walks the Software, company, product and section keys afresh, and
 * ScopedKey closes each one on return.
 */
#include "settings_store.h"

#include "byte_order.h"
#include "scoped_handle.h"

SettingsStore settingsStore;

namespace {

// The same keys serve reads and writes, and RegCreateKeyEx creates missing ones, so even a read
// builds the whole key chain.
constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;

HKEY CreateSubKey(HKEY parent, const char* name)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Null stays nullopt, which is how a null company name selects profile-file mode.
std::optional<std::string> CopyOf(LPCSTR text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

void SetSettingsKeys(LPCSTR companyKeyName, LPCSTR productName)
{
    settingsStore.companyKeyName = CopyOf(companyKeyName);
    settingsStore.productName = CopyOf(productName);
}

HKEY OpenProductKey()
{
    if (!settingsStore.companyKeyName || !settingsStore.productName)
        return nullptr;
    HKEY software = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, kAccess, &software) != ERROR_SUCCESS)
        return nullptr;
    ScopedKey softwareKey(software);
    ScopedKey companyKey(CreateSubKey(software, settingsStore.companyKeyName->c_str()));
    if (!companyKey.Get())
        return nullptr;
    // companyKey closes the company key as this returns; the product key goes back open, for the
    // caller to close.
    return CreateSubKey(companyKey.Get(), settingsStore.productName->c_str());
}

HKEY OpenSectionKey(LPCSTR section)
{
    ScopedKey productKey(OpenProductKey());
    if (!productKey.Get())
        return nullptr;
    return CreateSubKey(productKey.Get(), section);
}

LONG GetSettingInt(LPCSTR section, LPCSTR entry, LONG defaultValue)
{
    if (!settingsStore.companyKeyName) {
        const char* file = settingsStore.productName ? settingsStore.productName->c_str() : nullptr;
        return static_cast<LONG>(GetPrivateProfileIntA(section, entry, defaultValue, file));
    }
    ScopedKey sectionKey(OpenSectionKey(section));
    if (!sectionKey.Get())
        return defaultValue;
    // Four bytes: a longer value fails the query and gives the default. A shorter one leaves the
    // rest zero, so stored bytes 34 12 read as 0x1234. The value's type is never checked.
    BYTE buffer[4] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(sectionKey.Get(), entry, nullptr, &type, buffer, &size) != ERROR_SUCCESS)
        return defaultValue;
    return ReadLE32Signed(buffer);
}

BOOL WriteSettingInt(LPCSTR section, LPCSTR entry, LONG value)
{
    if (!settingsStore.companyKeyName) {
        if (!settingsStore.productName)
            return FALSE;
        char text[16];
        wsprintfA(text, "%d", value);
        return WritePrivateProfileStringA(section, entry, text, settingsStore.productName->c_str());
    }
    ScopedKey sectionKey(OpenSectionKey(section));
    if (!sectionKey.Get())
        return FALSE;
    BYTE data[4];
    WriteLE32(data, static_cast<DWORD>(value));
    return RegSetValueExA(sectionKey.Get(), entry, 0, REG_DWORD, data, sizeof data) == ERROR_SUCCESS ? TRUE : FALSE;
}

short GetProgramInt(LPCSTR entry, short defaultValue)
{
    // Truncates to 16 bits: a stored 65535 comes back as -1.
    return static_cast<short>(GetSettingInt(kProgramSection, entry, defaultValue));
}

BOOL WriteProgramInt(LPCSTR entry, short value)
{
    return WriteSettingInt(kProgramSection, entry, value);
}
