#pragma once
// The report room (analysis/report/): what is computed from the visit table once it is read:
// the summary and the listing (Reports.cpp, TLogAnalysis's CountVisits and ShowCrawlerVisits),
// a crawler's visits over time (TimeBuckets.h), and below, a crawler's pages and responses. It
// reads the table and the crawlers' facts (analysis/crawlers/), never the import's pipeline.
//
// One crawler's report over the visit table: the pages it fetched, and the responses it got.

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "analysis/VisitStatuses.h"
#include "platform/base/LargePages.h"
#include "platform/base/PackedCell.h"
#include "platform/base/StringGrid.h"

namespace vemblow {

/// An allocator whose resize leaves new items of trivial types unset, for arrays that several
/// threads fill: the memory then faults in on the threads that write it.
template <class T>
struct TUnsetAllocator {
  using value_type = T;
  TUnsetAllocator() = default;
  template <class U>
  TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}
  static constexpr std::size_t kMapped = std::size_t{1} << 20;  // bytes from which it maps
  T* allocate(std::size_t n) {
    if (n * sizeof(T) >= kMapped) return static_cast<T*>(MapZeroed(n * sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* at, std::size_t n) noexcept {
    if (n * sizeof(T) >= kMapped)
      UnmapZeroed(at, n * sizeof(T));
    else
      std::allocator<T>().deallocate(at, n);
  }
  template <class U>
  friend bool operator==(const TUnsetAllocator&, const TUnsetAllocator<U>&) noexcept {
    return true;
  }
  /// An item made without arguments is left as the memory holds it, when its type may be so
  /// (trivially copied and destroyed, as std::string_view is, whose constructor would write).
  template <class U, class... TArgs>
  void construct(U* at, TArgs&&... args) {
    if constexpr (sizeof...(TArgs) == 0 && std::is_trivially_copyable_v<U> &&
                  std::is_trivially_destructible_v<U>)
      static_cast<void>(at);
    else if constexpr (sizeof...(TArgs) == 0)
      ::new (static_cast<void*>(at)) U;
    else
      ::new (static_cast<void*>(at)) U(std::forward<TArgs>(args)...);
  }
};
template <class T>
using TReportArray = std::vector<T, TUnsetAllocator<T>>;

/// The request methods the pages report tells apart: the common ones by name, any other, and
/// none known (a visit whose cells do not tell it, VisitPage).
enum TMethod : std::uint8_t {
  mtGet,
  mtHead,
  mtPost,
  mtPut,
  mtDelete,
  mtOptions,
  mtPatch,
  mtConnect,
  mtTrace,
  mtOther,
  mtUnknown,
  mtCount
};
inline constexpr std::array<std::string_view, mtOther> kMethodNames = {
    "GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
/// Methods a page was fetched by: bit m for TMethod m.
using TMethods = std::uint16_t;
static_assert(mtCount <= 16, "a bit per method");

/// The method a visit's cells tell (VisitPage), by its bytes (case counts).
TMethod MethodOf(bool known, std::string_view method);

/// A crawler's pages: one per page key, in the default order: most visits first, ties in the
/// order of each key's first visit. A visit's key is what VisitPage (Fields.h) gives for its
/// address and page cells, by the lead-byte rule of AnsiCodePage(), as the import's. The arrays
/// run side by side. The report keeps the bytes it points at, so it stays as it was when the
/// table changes.
struct TPageReport {
  TReportArray<std::string_view> keys;
  TReportArray<std::int64_t> visits;
  /// The methods of each key's visits.
  TReportArray<TMethods> methods;
  /// The status of each key's last visit in file order, and that visit's index among the
  /// crawler's visits: its place in file order.
  TReportArray<TStatus> lastStatuses;
  TReportArray<std::uint32_t> lastVisits;
  /// The time cell of a key's last visit.
  std::string_view LastTime(std::size_t key) const noexcept { return VisitTime(lastVisits[key]); }
  /// Per visit of the crawler, in file order: its status, its key's index (KeyOfVisit) and its
  /// time cell (VisitTime).
  TReportArray<TStatus> visitStatuses;
  std::uint32_t KeyOfVisit(std::size_t visit) const noexcept {
    return idKeys_[IdIndex(visitKeyIds_[visit])];
  }
  std::string_view VisitTime(std::size_t visit) const noexcept {
    return TimeOf(visitTimes_[visit]);
  }
  TStoreRef bytes;

  std::size_t Size() const noexcept { return keys.size(); }

 private:
  friend class TPageCount;  // CrawlerPages's steps, which fill the report

  /// How a visit finds its key: keys are counted in kPartitions partitions, and each visit
  /// notes its key's id there, the partition in the top kPartitionBits bits and the key's place
  /// in the partition below; idKeys_ holds the index of each id's key, the ids of partition p
  /// from idBase_[p] on.
  static constexpr unsigned kPartitionBits = 6;
  static constexpr std::size_t kPartitions = std::size_t{1} << kPartitionBits;
  static constexpr unsigned kIdBits = 32 - kPartitionBits;
  static constexpr std::uint32_t kIdMask = (std::uint32_t{1} << kIdBits) - 1;
  TReportArray<std::uint32_t> visitKeyIds_;
  TReportArray<std::uint32_t> idKeys_;
  std::array<std::uint32_t, kPartitions + 1> idBase_{};
  std::size_t IdIndex(std::uint32_t id) const noexcept {
    return idBase_[id >> kIdBits] + (id & kIdMask);
  }
  /// Each visit's time cell packed as a grid packs a cell (PackedCell.h): the bytes' address
  /// and size, or for bytes that do not pack so an index into longTimes_.
  TReportArray<TPackedCell> visitTimes_;
  std::vector<std::string_view> longTimes_;
  std::string_view TimeOf(TPackedCell time) const noexcept {
    return IsLongCell(time) ? longTimes_[LongCellIndex(time)] : ShortCellBytes(time);
  }
};

/// The statuses a choice of them takes together: one code, a class of a hundred codes, or
/// kNoStatus alone.
struct TStatusRange {
  TStatus low = kNoStatus;
  TStatus high = kNoStatus;
  static constexpr TStatusRange Code(TStatus status) { return {status, status}; }
  /// The codes from `first` (100, 200, ... 500) to `first` + 99.
  static constexpr TStatusRange Class(TStatus first) {
    return {first, static_cast<TStatus>(first + 99)};
  }
  constexpr bool Contains(TStatus status) const noexcept { return status >= low && status <= high; }
  constexpr bool IsClass() const noexcept { return low != high; }
  friend bool operator==(const TStatusRange&, const TStatusRange&) = default;
};

/// A crawler's pages as its visits that got a status of `statuses` make them, the others left
/// out: each page with such a visit (its index in the report), their number, the last one's
/// place among the crawler's visits (its time the report's VisitTime) and its status; most such
/// visits first, ties in the order of each page's first such visit. The arrays run side by side.
struct TStatusPages {
  TStatusRange statuses;
  std::vector<std::uint32_t> keys;
  std::vector<std::int64_t> visits;
  std::vector<std::uint32_t> lastVisits;
  std::vector<TStatus> lastStatuses;
  std::size_t Size() const noexcept { return keys.size(); }
};
TStatusPages PagesWithStatus(const TPageReport& report, TStatusRange statuses);

/// A crawler's visits per status: visits[s] for the codes kStatusLow to kStatusHigh, and
/// visits[kNoStatus] for those without a status.
struct TResponseReport {
  std::array<std::int64_t, kStatusHigh + 1> visits{};
  std::int64_t total = 0;
  friend bool operator==(const TResponseReport&, const TResponseReport&) = default;
};

/// The pages of the rows of `visits` whose crawler cell is `crawler`, byte for byte. `statuses`
/// holds the rows' statuses; null (or rows beyond it) reads as kNoStatus. On several threads
/// for large tables. Throws std::length_error for a crawler of 2^32 visits or more.
TPageReport CrawlerPages(const TStringGrid& visits, const TVisitStatuses* statuses,
                         std::string_view crawler);

/// The responses of the same rows.
TResponseReport CrawlerResponses(const TStringGrid& visits, const TVisitStatuses* statuses,
                                 std::string_view crawler);

/// The same responses from a report of the crawler's pages, which holds each visit's status:
/// without going over the table again.
TResponseReport ResponsesOf(const TPageReport& pages);

/// A status as the reports show it: its three digits, or "-" for kNoStatus.
std::string_view StatusText(TStatus status);

}  // namespace vemblow
