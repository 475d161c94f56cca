#pragma once
// IPv4 and IPv6 addresses as a log's address cell writes them.

#include <array>
#include <cstdint>
#include <string_view>

namespace vemblow {

/// An IPv4 or IPv6 address, its bytes in network order.
struct TIpAddress {
  enum TFamily : std::uint8_t { kV4, kV6 };
  TFamily family = kV4;
  std::array<std::uint8_t, 16> bytes{};  ///< the first 4 for kV4, the rest 0

  friend bool operator==(const TIpAddress&, const TIpAddress&) = default;
};

/// Reads an address in its textual form: IPv4 as four decimal numbers of 0 to 255 joined by
/// dots, without leading zeros; IPv6 as eight groups of one to four hex digits joined by colons,
/// one "::" standing for one or more groups of zero, the last two groups optionally written as
/// an IPv4 address. An IPv4-mapped IPv6 address (::ffff:a.b.c.d) reads as its IPv4 address, as
/// the resolver looks it up. No zone, prefix, brackets or spaces. False for anything else.
bool ParseIpAddress(std::string_view text, TIpAddress& address);

}  // namespace vemblow
