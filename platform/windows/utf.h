/*
 * Converts in two passes: the first call, given no buffer, returns the size, and the second fills
 * a string of that size. Lengths are passed explicitly, so embedded nulls are converted and no
 * terminator is added.
 */
#pragma once

// Text between the program's UTF-8 and Windows's UTF-16 (or a code page).

#include <windows.h>

#include <string>

namespace platform {

inline std::wstring widen(const std::string& text, UINT codePage = CP_UTF8) {
    const int size =
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // Empty text or a failed measurement gives size 0 and so an empty result.
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                          size);
    return out;
}

inline std::string narrow(const std::wstring& text, UINT codePage = CP_UTF8) {
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

} // namespace platform
