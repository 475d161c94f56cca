#pragma once
// UTF-8 as the UTF-16 that Windows' wide calls take and convert from.

#ifdef _WIN32
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace vemblow {

/// `utf8` as UTF-16; nullopt where its bytes are not UTF-8.
inline std::optional<std::wstring> WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace vemblow
#endif
