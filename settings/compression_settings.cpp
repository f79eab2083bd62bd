#include "compression_settings.h"

#include "scoped_handle.h"
#include "settings_store.h"

#include <algorithm>

CompressionSettings compressionSettings;

namespace {

struct Setting {
    LONG CompressionSettings::*field;
    const char* entry;
    LONG missingMarker; // what a read of a missing value gives
    LONG defaultValue;
};

// 0 is a value the dialog stores for "Compression On" and "ColorRes", so those two use
// 170 as their marker of a missing value.
constexpr Setting kSettings[] = {
    {&CompressionSettings::compressionOn, kCompressionOnEntry, 170, 1},
    {&CompressionSettings::qFactor, kQFactorEntry, 0, 128},
    {&CompressionSettings::format, kFormatEntry, 0, 10},
    {&CompressionSettings::colorRes, kColorResEntry, 170, 8},
};

} // namespace

void LoadCompressionSettings()
{
    compressionSettings = ReadCompressionSettings();
}

CompressionSettings ReadCompressionSettings()
{
    // The product key, held while the four values are read (and written back), keeps the
    // registry open for all of them: it is opened once, not four times. Every read still
    // asks the store.
    const ScopedKey held(settingsStore.companyKeyName ? OpenProductKey() : nullptr);
    CompressionSettings settings;
    for (const Setting& setting : kSettings) {
        LONG& value = settings.*setting.field;
        value = GetSettingInt(kProgramSection, setting.entry, setting.missingMarker);
        if (value == setting.missingMarker) {
            value = setting.defaultValue;
            WriteSettingInt(kProgramSection, setting.entry, value);
        }
    }
    return settings;
}

LONG ReadQFactorForDialog(LONG missing)
{
    return std::clamp(GetSettingInt(kProgramSection, kQFactorEntry, missing), kQFactorMin, kQFactorMax);
}
