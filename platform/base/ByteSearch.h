#pragma once
// Byte searches the C library offers on some systems only.

#include <cstddef>
#include <cstring>

namespace vemblow {

/// The last `byte` in [begin, end), or nullptr when there is none. glibc's memrchr where it is
/// there (a word at a time); elsewhere (MinGW, for one, has no memrchr) a loop from the end.
inline const char* FindLastByte(const char* begin, const char* end, char byte) noexcept {
#if defined(__GLIBC__)
  return static_cast<const char*>(memrchr(begin, byte, static_cast<std::size_t>(end - begin)));
#else
  while (end != begin)
    if (*--end == byte) return end;
  return nullptr;
#endif
}

}  // namespace vemblow
