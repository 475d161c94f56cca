// FindText against its rule written out directly: every position in turn, bytes compared one
// by one, both texts cut at their first zero byte, and in a double-byte code page the run of
// lead bytes in front of the position counted afresh for each position.

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "analysis/LogAnalysis.h"

namespace {

using vemblow::TCodePage;

std::size_t LengthUpToZero(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] != '\0') ++n;
  return n;
}

bool StandsAt(std::string_view sub, std::size_t subLength, std::string_view s, std::size_t at) {
  for (std::size_t k = 0; k < subLength; ++k)
    if (s[at + k] != sub[k]) return false;
  return true;
}

bool BeginsOnSecondByte(std::string_view s, std::size_t at, const TCodePage& page) {
  std::size_t leads = 0;
  for (std::size_t i = at; i > 0 && page.IsLeadByte(static_cast<unsigned char>(s[i - 1])); --i)
    ++leads;
  return leads % 2 == 1;
}

std::int64_t ReferenceFind(std::string_view sub, std::string_view s, const TCodePage& page) {
  const std::size_t subLength = LengthUpToZero(sub);
  const std::size_t sLength = LengthUpToZero(s);
  if (subLength == 0 || sLength == 0) return 0;
  for (std::size_t at = 0; at + subLength <= sLength; ++at) {
    if (!StandsAt(sub, subLength, s, at)) continue;
    if (page.IsDoubleByte() && BeginsOnSecondByte(s, at, page)) continue;
    return static_cast<std::int64_t>(at) + 1;
  }
  return 0;
}

const TCodePage& PickPage(std::uint8_t byte) {
  static const TCodePage kPages[] = {TCodePage(), TCodePage::Gbk(), TCodePage::ShiftJis()};
  return kPages[byte % 3];
}

}  // namespace

/// Input: a byte that picks the code page, a byte that gives the length of the text to look
/// for, that text, then the text to search in.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const TCodePage& page = PickPage(data[0]);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t subLength = std::min<std::size_t>(data[1] % 16, rest.size());
  const std::string_view sub = rest.substr(0, subLength);
  const std::string_view s = rest.substr(subLength);
  const std::int64_t got = vemblow::FindText(sub, s, page);
  const std::int64_t want = ReferenceFind(sub, s, page);
  if (got != want) {
    std::fprintf(stderr, "FindText(%zu bytes in %zu bytes, page %s): got %lld, want %lld\n",
                 sub.size(), s.size(), page.Charset().c_str(), static_cast<long long>(got),
                 static_cast<long long>(want));
    __builtin_trap();
  }
  return 0;
}
