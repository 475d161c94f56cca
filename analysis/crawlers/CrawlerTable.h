#pragma once
// The crawlers room (analysis/crawlers/): what is known of the crawlers and how a line's facts
// are read: the crawler table and what derives from it (below, and Crawlers.cpp), the field
// rules (Fields.h), the makers' domains and the address check (AddressCheck.h, and
// AddressChecker.h, which runs a check on threads of its own). It depends on nothing of the
// import or the reports.
//
// What is derived from the crawler table: the sizes of its tokens, and finding a crawler by name.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/LogAnalysis.h"

namespace vemblow {

/// The bytes of the shortest and the longest token.
inline constexpr std::size_t kShortestToken =
    std::ranges::min_element(kCrawlerTokens, {}, &std::string_view::size)->size();
inline constexpr std::size_t kLongestToken =
    std::ranges::max_element(kCrawlerTokens, {}, &std::string_view::size)->size();
/// The fewest bytes a visit row needs of a log: a token and a line feed.
inline constexpr std::size_t kShortestRow = kShortestToken + 1;

/// CrawlerNames' bytes as they are now, taken once for a lookup that runs over many rows.
using TCrawlerViews = std::array<std::string_view, kCrawlerCount>;
inline TCrawlerViews CrawlerViews() {
  TCrawlerViews names;
  for (std::size_t i = 0; i < kCrawlerCount; ++i) names[i] = CrawlerNames[i].View();
  return names;
}

/// The index of the crawler whose name `crawler` is, or kCrawlerCount where it is none's: the
/// first name with its bytes. A cell set from CrawlerNames points at the names' own bytes, so
/// the address settles those.
inline std::size_t CrawlerIndexIn(std::string_view crawler, const TCrawlerViews& names) {
  for (std::size_t i = 0; i < kCrawlerCount; ++i)
    if (crawler.data() == names[i].data() && crawler.size() == names[i].size()) return i;
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), crawler) - names.begin());
}

/// CrawlerIndexIn over the cells of a column, remembering the index for each place of bytes it
/// met: the import's crawler cells name each crawler's name once per scanner, so the bytes of
/// each place are compared once and the address settles the rows after. One thread's own.
class TCrawlerIndexOf {
 public:
  explicit TCrawlerIndexOf(const TCrawlerViews& names) : names_(names) {}
  std::size_t operator()(std::string_view crawler) {
    const auto address = reinterpret_cast<std::uintptr_t>(crawler.data());
    TPlace& place = places_[static_cast<std::size_t>(
        (static_cast<std::uint64_t>(address) * 0x9E3779B97F4A7C15ull) >> (64 - kPlaceBits))];
    if (place.data == crawler.data() && place.size == crawler.size() && place.data != nullptr)
      return place.index;
    const std::size_t index = CrawlerIndexIn(crawler, names_);
    place = {crawler.data(), crawler.size(), index};
    return index;
  }

 private:
  static constexpr unsigned kPlaceBits = 8;
  struct TPlace {
    const char* data = nullptr;  // null: none met
    std::size_t size = 0;
    std::size_t index = 0;
  };
  const TCrawlerViews& names_;
  std::array<TPlace, std::size_t{1} << kPlaceBits> places_{};
};

}  // namespace vemblow
