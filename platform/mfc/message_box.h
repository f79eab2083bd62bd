// Message boxes captioned with the application's name.
#pragma once

#include "window_messages.h"

// Shows `text` modally; returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text of string `promptId`; a help id of (UINT)-1 means the string id.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
