// Resource, command, string and control ids of the program.
#pragma once

#include "afx_ids.h"

inline constexpr UINT IDR_MAINFRAME = 2; // menu, accelerators, icon, document template string
inline constexpr UINT IDS_COMPRESS_FAILED = 3;
inline constexpr UINT IDS_READ_FAILED = 4;

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_SETCOMPRESSION = 102;
inline constexpr UINT IDD_IMAGEINFO = 103;
inline constexpr UINT IDI_SECOND_ICON = 105;

inline constexpr UINT ID_EDIT_SETCOMPRESSION = 32772;
inline constexpr UINT ID_VIEW_FITTOWINDOW = 32773;
inline constexpr UINT ID_VIEW_COMPRESSED = 32774;
inline constexpr UINT ID_VIEW_IMAGEINFO = 32775;
inline constexpr UINT ID_HELP_CONTENTS = 32776;

// Set Compression dialog.
inline constexpr int IDC_COMPRESSION_ON = 1000;
inline constexpr int IDC_JPEG_SCHEME = 1001;
inline constexpr int IDC_HIGH_QUALITY = 1002;
inline constexpr int IDC_MEDIUM_QUALITY = 1003;
inline constexpr int IDC_LOW_QUALITY = 1004;
inline constexpr int IDC_PROGRESSIVE = 1005; // a command without a control
inline constexpr int IDC_COLOR_NONE = 1006;
inline constexpr int IDC_COLOR_256 = 1007;
inline constexpr int IDC_COLOR_16M = 1008;
inline constexpr int IDC_QFACTOR_SCROLL = 1009;
inline constexpr int IDC_QFACTOR = 1012;
inline constexpr int IDC_HELP_BUTTON = 1019;

// Image Information dialog.
inline constexpr int IDC_ORIGINAL_SIZE = 1014;
inline constexpr int IDC_COMPRESSED_SIZE = 1015;
inline constexpr int IDC_PERCENT = 1016;
inline constexpr int IDC_COLORS = 1017;

inline constexpr int IDC_STATIC = -1;

// Help file beside the program, and the Set Compression dialog's topic in it.
inline constexpr const char* kHelpFileName = "ruvari.hlp";
inline constexpr DWORD kSetCompressionHelpContext = 10001;
