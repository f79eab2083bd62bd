// What the framework lets tests observe that a person sees only on screen.
#pragma once

#include "win32_types.h"

#include <string>

// The last message box shown.
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;
    UINT helpId = 0;
    int count = 0; // boxes shown so far
};
const MessageBoxRecord& LastMessageBox();
