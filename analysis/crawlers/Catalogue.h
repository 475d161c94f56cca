#pragma once
// The crawler catalogue: the crawlers of today that a log is read for, one row each, with what
// their makers publish of them (the product tokens they write into the user agent, the
// robots.txt token they obey, the reverse-DNS domains and the address-range files that verify
// them) and a user agent the maker gives as its example. The rule that finds a row from a user
// agent is in UserAgent.h.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vemblow {

/// What a crawler fetches for.
enum class TCrawlerKind : std::uint8_t {
  kSearch,      ///< a search engine's index
  kAiTraining,  ///< collecting text that AI models are trained on
  kAiSearch,    ///< an AI assistant's search index
  kAiUser,      ///< a fetch a person asked an AI assistant for
  kSeo,         ///< a search-marketing tool's index of links and pages
  kSocial,      ///< the preview of a link shared on a social or chat service
  kMonitor,     ///< checking that a site is up or unchanged
  kOther,       ///< anything else: ads checks, feeds, product research
};
inline constexpr std::size_t kCrawlerKindCount = 8;

/// "search", "ai-training", "ai-search", "ai-user", "seo", "social", "monitor", "other".
std::string_view KindName(TCrawlerKind kind);

/// Rows that share a product token and are told apart by "Mobile" (case as written) anywhere in
/// the user agent: Googlebot's smartphone and desktop crawlers.
enum class TMobileSplit : std::uint8_t {
  kEither,   ///< the row's tokens are its own
  kMobile,   ///< the row when the user agent holds "Mobile"
  kDesktop,  ///< the row when it does not
};

/// One crawler. Every text is static; an empty span means the maker publishes none.
struct TCatalogueCrawler {
  std::string_view name;  ///< the product token as its maker writes it, unique in the catalogue
  std::span<const std::string_view> tokens;  ///< product tokens in the user agent; never empty
  std::string_view maker;
  TCrawlerKind kind;
  std::string_view robotsToken;                  ///< the User-agent line of robots.txt it obeys
  std::span<const std::string_view> domains;     ///< reverse-DNS names end in one of these
  std::span<const std::string_view> rangeFiles;  ///< address-range files, by file name only
  std::string_view exampleUserAgent;             ///< the maker's example, or one from logs
  TMobileSplit split;
};

/// Every row of the catalogue, in a fixed order (an index into it is stable for a build).
std::span<const TCatalogueCrawler> CatalogueCrawlers();

/// The index in CatalogueCrawlers() of the row named exactly `name`; -1 when there is none.
int CatalogueIndexOf(std::string_view name);

}  // namespace vemblow
