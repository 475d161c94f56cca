#pragma once
// One crawler's report over the visit table: the pages it fetched, and the responses it got.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "VisitStatuses.h"
#include "platform/base/StringGrid.h"

namespace vemblow {

/// A crawler's pages: one per page key (PageKey of the page cell), in the default order: most
/// visits first, ties in the order of each key's first visit. The arrays run side by side. The
/// report keeps the bytes it points at, so it stays as it was when the table changes.
struct TPageReport {
  std::vector<std::string_view> keys;
  std::vector<std::int64_t> visits;
  /// The time cell of each key's last visit in file order, and that visit's status.
  std::vector<std::string_view> lastTimes;
  std::vector<TStatus> lastStatuses;
  /// The last visit's index among the crawler's visits: its place in file order.
  std::vector<std::uint32_t> lastVisits;
  /// Per visit of the crawler, in file order: the index of its key and its status.
  std::vector<std::uint32_t> visitKeys;
  std::vector<TStatus> visitStatuses;
  TStoreRef bytes;

  std::size_t Size() const noexcept { return keys.size(); }
};

/// The keys of `report` that got `status` on at least one visit, as indices in ascending order
/// (so in the default order).
std::vector<std::uint32_t> KeysWithStatus(const TPageReport& report, TStatus status);

/// A crawler's visits per status: visits[s] for the codes kStatusLow to kStatusHigh, and
/// visits[kNoStatus] for those without a status.
struct TResponseReport {
  std::array<std::int64_t, kStatusHigh + 1> visits{};
  std::int64_t total = 0;
};

/// The pages of the rows of `visits` whose crawler cell is `crawler`, byte for byte. `statuses`
/// holds the rows' statuses; null (or rows beyond it) reads as kNoStatus. On several threads
/// for large tables. Throws std::length_error for a crawler of 2^32 visits or more.
TPageReport CrawlerPages(const TStringGrid& visits, const TVisitStatuses* statuses,
                         std::string_view crawler);

/// The responses of the same rows.
TResponseReport CrawlerResponses(const TStringGrid& visits, const TVisitStatuses* statuses,
                                 std::string_view crawler);

/// A status as the reports show it: its three digits, or "-" for kNoStatus.
std::string_view StatusText(TStatus status);

}  // namespace vemblow
