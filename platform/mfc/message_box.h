// Message boxes captioned with the application's name.
#pragma once

#include "win32_types.h"

#include <string>

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;

// Shows `text` modally; returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text of string `promptId`; a help id of (UINT)-1 means the string id.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

// The last message box shown, for tests.
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;
    UINT helpId = 0;
    int count = 0; // boxes shown so far
};
const MessageBoxRecord& LastMessageBox();
