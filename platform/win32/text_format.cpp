/*
 * Formats through vsnprintf into a 1025-byte local buffer, then copies the result out to the
 * caller's buffer.
 */
#include "text_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int wsprintfA(LPSTR buffer, LPCSTR format, ...)
{
    if (!buffer || !format)
        return 0;
    char text[1025];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the untruncated length, so the count comes from the text actually kept.
    const std::size_t written = std::strlen(text);
    std::memcpy(buffer, text, written + 1);
    return static_cast<int>(written);
}
