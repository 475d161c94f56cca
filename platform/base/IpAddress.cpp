/*
 * Turns the text of an IPv4 or IPv6 address into network-order bytes. A colon anywhere in the text
 * selects the IPv6 route; without one, four decimal parts are read. The IPv6 route splits the text
 * at "::", reads the groups on each side separately and zeroes the space between them. The result
 * is built in a local value, so a failed parse leaves the caller's address as it was.
 */
#include "IpAddress.h"

#include <algorithm>
#include <cstddef>

namespace vemblow {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Four dotted decimal numbers into out[0..3].
bool ParseV4(std::string_view text, std::uint8_t* out) {
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const std::size_t start = at;
    unsigned value = 0;
    // At most three digits are taken, so the value cannot pass 999; a fourth digit then fails the
    // test for a dot or for the end of the text.
    while (at < text.size() && IsDigit(text[at]) && at - start < 3)
      value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    const std::size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    out[part] = static_cast<std::uint8_t>(value);
  }
  return at == text.size();
}

/// Colon-separated hex groups, each written into out as two bytes; an IPv4 tail takes two
/// groups. Returns the groups written, or -1 when the text is not such a list. An empty text
/// is an empty list.
int ParseGroups(std::string_view text, std::uint8_t* out, int room, bool mayEndInV4) {
  if (text.empty()) return 0;
  int groups = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(':', at), text.size());
    const std::string_view group = text.substr(at, end - at);
    // Only the last group may be dotted, and it needs room for two groups, since its four bytes
    // fill the space of two.
    if (end == text.size() && mayEndInV4 && group.find('.') != std::string_view::npos) {
      if (groups + 2 > room || !ParseV4(group, out + 2 * groups)) return -1;
      return groups + 2;
    }
    if (group.empty() || group.size() > 4 || groups + 1 > room) return -1;
    unsigned value = 0;
    for (char c : group) {
      const int digit = HexValue(c);
      if (digit < 0) return -1;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out[2 * groups] = static_cast<std::uint8_t>(value >> 8);
    out[2 * groups + 1] = static_cast<std::uint8_t>(value & 0xFF);
    ++groups;
    if (end == text.size()) return groups;
    at = end + 1;
  }
}

bool ParseV6(std::string_view text, std::uint8_t* out) {
  const std::size_t gap = text.find("::");
  std::array<std::uint8_t, 16> tail{};
  if (gap == std::string_view::npos) return ParseGroups(text, out, 8, true) == 8;
  if (text.find("::", gap + 1) != std::string_view::npos) return false;
  // Seven groups at most, because "::" has to stand for at least one of the eight.
  const int head = ParseGroups(text.substr(0, gap), out, 7, false);
  if (head < 0) return false;
  const int rest = ParseGroups(text.substr(gap + 2), tail.data(), 7 - head, true);
  if (rest < 0) return false;
  // For "1::2:3" head is 1 and rest is 2: bytes 0-1 stay, 2-15 are zeroed, then the four tail
  // bytes land at 12-15.
  std::fill(out + 2 * head, out + 16, std::uint8_t{0});
  std::copy(tail.begin(), tail.begin() + 2 * rest, out + 16 - 2 * rest);
  return true;
}

}  // namespace

bool ParseIpAddress(std::string_view text, TIpAddress& address) {
  TIpAddress read;
  if (text.find(':') == std::string_view::npos) {
    if (!ParseV4(text, read.bytes.data())) return false;
  } else {
    read.family = TIpAddress::kV6;
    if (!ParseV6(text, read.bytes.data())) return false;
    static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(kMapped, kMapped + 12, read.bytes.begin())) {
      read.family = TIpAddress::kV4;
      std::copy(read.bytes.begin() + 12, read.bytes.end(), read.bytes.begin());
      std::fill(read.bytes.begin() + 4, read.bytes.end(), std::uint8_t{0});
    }
  }
  address = read;
  return true;
}

}  // namespace vemblow
