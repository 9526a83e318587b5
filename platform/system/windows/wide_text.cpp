/*
 * Converts strings between UTF-16 and UTF-8 in two passes: one measures the result, the next fills
 * a string of that size.
 */
#include "platform/system/windows/wide_text.h"

#include <windows.h>

std::string utf8_of(const std::wstring& text)
{
    if (text.empty()) return {};
    // The explicit length keeps a terminator out of the count: U+3042 alone gives 3.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                            nullptr, nullptr);
    return out;
}

std::wstring wide_of(const std::string& text)
{
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed measurement gives 0, so the string stays empty.
    std::wstring out(size > 0 ? size : 0, L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}
