#pragma once
// Whether a crawler's visits came from its maker: each distinct address of its visits checked
// by a reverse lookup, then a forward lookup of the name that gives, against the domains the
// maker publishes for its crawlers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "platform/base/IpAddress.h"
#include "platform/base/Resolver.h"

namespace vemblow {

/// The domains whose names a crawler's maker gives its crawlers' addresses, one row per
/// crawler in CrawlerNames order; a crawler without published domains has none.
struct TCrawlerDomains {
  std::string_view token;
  std::array<std::string_view, 3> domains;
  std::size_t count;
};
inline constexpr std::array<TCrawlerDomains, kCrawlerCount> kCrawlerDomains = {{
    {"Baiduspider", {"baidu.com", "baidu.jp"}, 2},
    {"Googlebot", {"googlebot.com", "google.com", "googleusercontent.com"}, 3},
    {"msnbot", {"search.msn.com"}, 1},
    {"Yahoo! Slurp", {"crawl.yahoo.net"}, 1},
    {"YoudaoBot", {}, 0},
    {"Sogou", {"sogou.com"}, 1},
}};
static_assert([] {
  for (std::size_t i = 0; i < kCrawlerCount; ++i)
    if (kCrawlerDomains[i].token != kCrawlerTokens[i]) return false;
  return true;
}());

/// The domains of the crawler whose token is `token`; none for a crawler without published
/// domains and for a text that names no crawler.
std::span<const std::string_view> CrawlerDomains(std::string_view token);

/// Whether `host` is `domain` or ends with "." and `domain`: letters compared without case, a
/// final dot of either ignored. "googlebot.com.example.net" and "evilgooglebot.com" are not in
/// googlebot.com.
bool NameInDomain(std::string_view host, std::string_view domain);
/// Whether `host` is in one of `domains`.
bool NameInDomains(std::string_view host, std::span<const std::string_view> domains);

/// What one address is, for its crawler.
enum class TVerdict : std::uint8_t {
  kUnchecked,  ///< the crawler has no published domain, or the cell is not an address
  kVerified,   ///< the name is in the crawler's domains and has the address back
  kImpostor,   ///< the lookups answered, and not so
  kNoAnswer,   ///< a lookup got no answer, or failed: counted neither way
};
inline constexpr std::size_t kVerdictCount = 4;
/// "unchecked", "verified", "impostor", "no-answer".
std::string_view VerdictName(TVerdict verdict);

/// What the lookups of one address gave: the reverse lookup, then the forward lookup of its
/// name where that is needed (NeedsForward).
struct TAddressLookups {
  TReverseAnswer reverse;
  TForwardAnswer forward;
};

/// Whether the verdict waits for a forward lookup of the reverse lookup's name: only a name in
/// the crawler's domains needs one.
bool NeedsForward(std::span<const std::string_view> domains, const TReverseAnswer& reverse);

/// Why the lookups make an address an impostor.
enum class TImpostorReason : std::uint8_t {
  kNone,            ///< the verdict is another
  kNoName,          ///< the reverse lookup: the server says the address has no name
  kOutsideDomains,  ///< the address's name is in none of the crawler's domains
  kNameUnresolved,  ///< the name's forward lookup: no such name, or a name without an address
  kOtherAddresses,  ///< the name's addresses, as the forward lookup gave them, lack this one
};

/// A verdict, with the reason where it is kImpostor.
struct TJudgement {
  TVerdict verdict = TVerdict::kUnchecked;
  TImpostorReason reason = TImpostorReason::kNone;
  friend bool operator==(const TJudgement&, const TJudgement&) = default;
};

/// The verdict on `address` of a crawler with `domains`, from the lookups made of it, and why an
/// impostor is one.
TJudgement Judge(std::span<const std::string_view> domains, const TIpAddress& address,
                 const TAddressLookups& lookups);

/// One distinct address of a crawler's visits.
struct TAddressVisits {
  TText address;  ///< the address cell without its trailing space
  std::int64_t visits = 0;
};

/// The distinct addresses of the visits whose crawler cell is `name`, in the order of their
/// first visit, each with its number of visits. Addresses are told apart by their bytes.
std::vector<TAddressVisits> CrawlerAddresses(const TText& name, const TStringGrid& visits);

}  // namespace vemblow
