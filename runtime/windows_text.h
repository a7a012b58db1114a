// UTF-8 and the UTF-16 of the Windows API, for every Windows-only file of
// the host, the tools and the tests: they take and give UTF-8 names.
#pragma once

#include <windows.h>

#include <string>

namespace rzh {

// False when text is not valid UTF-8.
inline bool wide_from_utf8(const std::string &text, std::wstring *wide) {
    wide->clear();
    if (text.empty()) return true;
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) return false;
    wide->resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide->data(), units);
    return true;
}

inline std::wstring wide_from_utf8(const std::string &text) {
    std::wstring wide;
    wide_from_utf8(text, &wide);
    return wide;
}

inline std::string utf8_from_wide(const wchar_t *text, size_t length) {
    const int units = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace rzh
