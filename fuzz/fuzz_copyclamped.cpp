// CopyClamped against the rule spelled out byte by byte: take byte i (from 1) when it lies at or
// after the effective start and in front of start + count, with no way to overflow.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/LogAnalysis.h"

namespace {

using vemblow::CopyClamped;

std::string ReferenceCopy(std::string_view s, std::int64_t start, std::int64_t count) {
  std::string out;
  if (s.empty() || count < 0) return out;
  const __int128 from = start < 1 ? 1 : start;
  const __int128 to = from + count;  // one past the last byte taken
  for (std::size_t i = 1; i <= s.size(); ++i)
    if (static_cast<__int128>(i) >= from && static_cast<__int128>(i) < to) out += s[i - 1];
  return out;
}

/// A position or count near the interesting values: small ones around the text, the extremes
/// of the type, and their neighbours.
std::int64_t PickNumber(const std::uint8_t* bytes) {
  std::int64_t raw = 0;
  std::memcpy(&raw, bytes + 1, sizeof raw);
  switch (bytes[0] % 4) {
    case 0:
      return static_cast<std::int8_t>(bytes[1]);
    case 1:
      return INT64_MAX - (bytes[1] % 4);
    case 2:
      return INT64_MIN + (bytes[1] % 4);
    default:
      return raw;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHead = 18;  // two numbers of 1 + 8 bytes
  if (size < kHead) return 0;
  const std::int64_t start = PickNumber(data);
  const std::int64_t count = PickNumber(data + 9);
  const std::string_view s(reinterpret_cast<const char*>(data) + kHead, size - kHead);
  const std::string_view got = CopyClamped(s, start, count);
  const bool inside =
      got.empty() || (got.data() >= s.data() && got.data() + got.size() <= s.data() + s.size());
  const std::string want = ReferenceCopy(s, start, count);
  if (!inside || got != want) {
    std::fprintf(stderr, "CopyClamped(%zu bytes, %lld, %lld): got %zu bytes%s, want %zu\n",
                 s.size(), static_cast<long long>(start), static_cast<long long>(count), got.size(),
                 inside ? "" : " outside the text", want.size());
    __builtin_trap();
  }
  return 0;
}
