#pragma once
// What is derived from the crawler table: the sizes of its tokens, and finding a crawler by name.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "LogAnalysis.h"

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

/// The index of the crawler whose name `crawler` is, or kCrawlerCount where it is none's. The
/// import's cells point at the names' own bytes, so the address settles most rows; other texts
/// take the first name with their bytes.
inline std::size_t CrawlerIndexIn(std::string_view crawler, const TCrawlerViews& names) {
  for (std::size_t i = 0; i < kCrawlerCount; ++i)
    if (crawler.data() == names[i].data() && crawler.size() == names[i].size()) return i;
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), crawler) - names.begin());
}

}  // namespace vemblow
