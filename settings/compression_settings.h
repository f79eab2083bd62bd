// The four values that steer compression, mirrored from section "Program" of the
// settings store. Only LoadCompressionSettings writes the record.
#pragma once

#include "win32_types.h"

struct CompressionSettings {
    LONG qFactor = 128;
    LONG format = 10;
    LONG colorRes = 8;
    LONG compressionOn = 1;
};

extern CompressionSettings compressionSettings;

// The settings belong to a sibling product and live under its key, so that both
// programs always see the same values.
inline constexpr const char* kSettingsCompanyKeyName = "Halvern";
inline constexpr const char* kSettingsProductName = "Kivo Verbolt 1.95";

inline constexpr const char* kCompressionOnEntry = "Compression On";
inline constexpr const char* kQFactorEntry = "QFactor";
inline constexpr const char* kFormatEntry = "Format";
inline constexpr const char* kColorResEntry = "ColorRes";

// The quality factors the Set Compression dialog can show; scheme 20 stops at 100.
inline constexpr LONG kQFactorMin = 1;
inline constexpr LONG kQFactorMax = 255;

// The stored QFactor, read as the full 32-bit value it is, brought into the dialog's
// range; `missing` when none is stored. The sibling product may store any number.
LONG ReadQFactorForDialog(LONG missing);

// Refreshes the record from the store; each missing value (read as its marker) takes its
// default, which is written back before the next value is read.
void LoadCompressionSettings();
// The same reading and writing back, into a record of the caller's; the process-wide
// record stays as it is.
CompressionSettings ReadCompressionSettings();
